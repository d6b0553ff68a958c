// Tests of the origin's policy: SHA-256 and base64 against published vectors, the inline code the reader finds
// in markup, and the policy's sources.
#include "page_policy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

using namespace velunor::tools;

namespace {

// The policy test builds its expected sources with the same functions the policy uses, so it
// checks which texts are hashed and where they stand. That the digests themselves are right rests
// on the two vector tests below.
std::string hash_of(std::string_view text)
{
    const auto digest = sha256(text);
    return base64(digest.data(), digest.size());
}

std::string hex_of(const std::array<unsigned char, 32>& digest)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char byte : digest) {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

} // namespace

TEST(page_policy_test, sha256_matches_the_published_vectors_across_block_boundaries)
{
    // The lengths are chosen by what remains after whole 64-byte blocks: 0 and 3 bytes pad within
    // one block, 112 leaves 48 after a full block, and 1000000 is exactly 15625 blocks, so its
    // tail is padding alone.
    const std::tuple<std::string, std::string> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first padding block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
         "nopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // A failure prints the length, since one input is a million characters long.
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(hex_of(sha256(input)), expected) << input.size() << " bytes";
}

TEST(page_policy_test, base64_pads_each_remainder)
{
    // One leftover byte gives two characters and "==", two give three and "=". The last row has
    // bytes above 0x7f and reaches the end of the alphabet: its first two 6-bit groups are 63,
    // written as "/".
    const std::tuple<std::string_view, std::string_view> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79"}};
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(base64(reinterpret_cast<const unsigned char*>(input.data()), input.size()), expected) << input;
}

TEST(page_policy_test, inline_code_is_read_as_the_browser_hashes_it)
{
    const auto found = find_inline_code("<!DOCTYPE html><html>\r\n<STYLE>\r\nb { color: red }\r\n</Style >"
                                        "<!-- <script>not code</script> <p onclick=\"no()\"> -->"
                                        "<script src=\"a.js\"></script><script>\rgo();\r\n</script>"
                                        "<p onClick='say(&quot;hi&quot;, &#x27;&amp;&#39;)' onclick=\"ignored()\" "
                                        "style=\"margin: 1px\"><span title=\"onclick=x()\" style=\"a & b\">"
                                        "<input onchange=pick() value=1></p>");
    ASSERT_TRUE(found.code) << found.error;
    // The script with src and the one inside the comment add nothing. The lone CR before go() and
    // the CR LF after it each become one LF.
    EXPECT_EQ(found.code->scripts, (std::vector<std::string>{"\ngo();\n"}));
    EXPECT_EQ(found.code->styles, (std::vector<std::string>{"\nb { color: red }\n"}));
    // Names are lowered before comparison, so the second onclick repeats onClick and is dropped.
    // The unquoted onchange value ends at the space, and the title is not taken for a handler
    // although its text looks like one.
    EXPECT_EQ(found.code->handlers, (std::vector<std::string>{"say(\"hi\", '&')", "pick()"}));
    // An "&" followed by a space starts no reference, so it is kept.
    EXPECT_EQ(found.code->style_attributes, (std::vector<std::string>{"margin: 1px", "a & b"}));
}

TEST(page_policy_test, a_reference_this_reader_cannot_decode_is_refused_in_hashed_attributes_only)
{
    // Three ways to be refused: a name outside the five known ones, a numeric reference to code
    // point 0, and "&b", which reads as an unknown name even without a semicolon. The last line
    // passes because neither a title nor element text is hashed.
    EXPECT_FALSE(find_inline_code("<p onclick=\"a&nbsp;b()\">").code);
    EXPECT_FALSE(find_inline_code("<p style=\"content: '&#0;'\">").code);
    EXPECT_FALSE(find_inline_code("<p style=a&b>").code);
    EXPECT_TRUE(find_inline_code("<p title=\"a&nbsp;b\">&copy;</p>").code);
}

TEST(page_policy_test, the_policy_allows_the_origin_and_each_inline_text_by_hash)
{
    inline_code code;
    // The same handler twice must yield one hash. With no script elements at all, the handler
    // alone brings 'unsafe-hashes' into script-src.
    code.handlers = {"showID()", "showID()"};
    code.styles = {"b{}"};
    code.style_attributes = {"cursor: pointer"};
    const std::string policy = content_security_policy(code);
    // Within style-src the element's hash comes before the attribute's, and the whole string is
    // compared, so a change in the order or spacing of directives fails here too.
    EXPECT_EQ(policy, "default-src 'none'; script-src 'self' 'unsafe-hashes' 'sha256-" + hash_of("showID()") +
                          "'; style-src 'self' 'unsafe-hashes' 'sha256-" + hash_of("b{}") + "' 'sha256-" +
                          hash_of("cursor: pointer") +
                          "'; img-src 'self'; font-src 'self'; connect-src 'self'; media-src 'self'; "
                          "object-src 'none'; frame-src 'self'; worker-src 'self'; form-action 'self'; "
                          "base-uri 'none'; frame-ancestors 'self'");
    // Without attributes to hash, 'unsafe-hashes' is not needed.
    EXPECT_EQ(content_security_policy({}).find("unsafe"), std::string::npos);
    EXPECT_EQ(content_security_policy({}).find("unsafe-inline"), std::string::npos);
}
