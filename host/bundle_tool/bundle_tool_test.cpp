// Tests of the build step's pieces: contact handle staging, bundle keys, compression and the generated table.
#include "bundle_tool.hpp"

#include <brotli/decode.h>
#include <gtest/gtest.h>

using namespace velunor::tools;

namespace {

// The committed contact line, CR LF and all, inside a little document.
constexpr std::string_view document =
    "<table>\r\n<tr><td "
    "id=\"cos\">\xE4\xBD\x9C\xE8\x80\x85\xE5\xBE\xAE\xE4\xBF\xA1\xEF\xBC\x9A\r\n</td></tr>\r\n</table>\r\n";

// The decoder writes into a buffer of fixed size, so the caller passes the original length. A
// failed decode, including one that would not fit, comes back as marker text, which the comparison
// in the compression test then reports as a mismatch.
std::string decode(const std::vector<unsigned char>& stream, std::size_t size)
{
    std::string out(size, '\0');
    std::size_t decoded = size;
    // Capacity goes in through decoded and the number of bytes written comes back.
    if (BrotliDecoderDecompress(stream.size(), stream.data(), &decoded, reinterpret_cast<std::uint8_t*>(out.data())) !=
        BROTLI_DECODER_RESULT_SUCCESS)
        return "(does not decode)";
    // Cut to what was written, so a short result is not hidden behind trailing NULs.
    out.resize(decoded);
    return out;
}

} // namespace

TEST(bundle_tool_test, empty_handle_leaves_the_document_byte_identical)
{
    EXPECT_EQ(with_contact_handle(document, ""), std::string(document));
    // Even a document without the contact line: nothing to write, nothing to refuse.
    EXPECT_EQ(with_contact_handle("<p>no contact</p>", ""), "<p>no contact</p>");
}

TEST(bundle_tool_test, handle_goes_after_the_label_before_the_line_end)
{
    struct row {
        std::string_view handle;
        std::string_view written;
    };
    // The last two rows come out unchanged: an apostrophe and a semicolon are not among the
    // escaped characters, and UTF-8 bytes are copied through.
    const row rows[] = {
        {"velunor-dev", "velunor-dev"},
        {"a&b", "a&amp;b"},
        {"<script>x</script>", "&lt;script&gt;x&lt;/script&gt;"},
        {"say \"hi\"", "say &quot;hi&quot;"},
        {"it's; ok", "it's; ok"},
        {"\xE5\xBE\xAE\xE4\xBF\xA1", "\xE5\xBE\xAE\xE4\xBF\xA1"},
    };
    for (const auto& r : rows) {
        std::string expected(document);
        // In the fixture the label ends right before this CR LF, so the insertion puts the escaped
        // text between label and line break.
        expected.insert(expected.find("\r\n</td>"), r.written);
        EXPECT_EQ(with_contact_handle(document, r.handle), expected) << r.handle;
    }
}

TEST(bundle_tool_test, handle_without_a_contact_line_is_refused)
{
    EXPECT_EQ(with_contact_handle("<p>no contact</p>", "someone"), std::nullopt);
}

TEST(bundle_tool_test, key_joins_segments_with_slashes)
{
    EXPECT_EQ(bundle_key("index.html"), "/index.html");
    EXPECT_EQ(bundle_key(std::filesystem::path("assets") / "citys.js"), "/assets/citys.js");
    EXPECT_EQ(bundle_key(std::filesystem::path("a") / "b" / "c" / "d.txt"), "/a/b/c/d.txt");
    EXPECT_EQ(bundle_key(std::filesystem::path(u8"\u6df1") / u8"\u8868.txt"), "/\xE6\xB7\xB1/\xE8\xA1\xA8.txt");
}

TEST(bundle_tool_test, compressed_stream_decodes_to_the_same_bytes)
{
    std::string binary;
    // 7919 is odd, so the products modulo 256 pass through every byte value, NUL included, in each
    // run of 256 steps.
    for (int i = 0; i < 5000; ++i)
        binary += static_cast<char>((i * 7919) % 256);
    for (const std::string& bytes : {std::string(), std::string("x"), std::string(document), binary}) {
        const auto stream = compress(bytes);
        ASSERT_TRUE(stream);
        EXPECT_EQ(decode(*stream, bytes.size()), bytes);
    }
}

TEST(bundle_tool_test, generated_source_escapes_keys_and_holds_every_byte)
{
    const page_file files[] = {{"/a\"b\\c?\xE6\xB7\xB1", {0x00, 0xff, 0x10}}};
    const std::string source = bundle_source(files, "fixture");
    // The length 10 counts bytes: seven ASCII characters and three of UTF-8. Octal escapes stop
    // after three digits, so the b after \042 stays a separate character; a hex escape would
    // swallow it as a digit.
    EXPECT_NE(source.find("{std::string_view{\"/a\\042b\\134c\\077\\346\\267\\261\", 10}, stream_0}"),
              std::string::npos)
        << source;
    EXPECT_NE(source.find("0x00,0xff,0x10,"), std::string::npos) << source;
    EXPECT_NE(source.find("bundle fixture() noexcept"), std::string::npos) << source;
}
