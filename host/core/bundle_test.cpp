// Tests of the bundle: the real page's table, a nested fixture built by the real tool, and bad streams.
#include "bundle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace velunor {
// Two generated sources built from the same fixture pages define these, one function each, so that
// one build of the table can be held against the other.
bundle fixture_bundle_a() noexcept;
bundle fixture_bundle_b() noexcept;
} // namespace velunor

using namespace velunor;

namespace {

// Binary mode keeps line endings as they are on disk. A file that cannot be opened records a
// failure and reads as empty, so the caller carries on.
std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string_view> keys_of(bundle files)
{
    std::vector<std::string_view> keys;
    for (const auto& entry : files)
        keys.push_back(entry.key);
    return keys;
}

// Scans the table itself rather than calling lookup, because the caller needs the stream still
// compressed. An unknown key fails the test and gives an empty span.
std::span<const unsigned char> stream_of(bundle files, std::string_view key)
{
    for (const auto& entry : files)
        if (entry.key == key)
            return entry.stream;
    ADD_FAILURE() << "no entry " << key;
    return {};
}

std::vector<unsigned char> bytes_of(std::string_view text)
{
    return {text.begin(), text.end()};
}

} // namespace

TEST(bundle_test, page_bundle_holds_exactly_the_three_page_files)
{
    EXPECT_EQ(keys_of(page_bundle()),
              (std::vector<std::string_view>{"/assets/citys.js", "/assets/function.js", "/index.html"}));
}

TEST(bundle_test, page_entries_decode_to_the_staged_files)
{
    for (const auto& entry : page_bundle()) {
        // The leading slash has to go: joining a directory with an absolute path would drop the
        // directory.
        const auto relative = std::filesystem::path(entry.key.substr(1));
        const std::string staged = read_file(VELUNOR_STAGED_PAGE_DIR / relative);
        // An absent result never equals a string, not even an empty one, so a failed decode cannot
        // pass for an empty file.
        EXPECT_EQ(lookup(page_bundle(), entry.key), staged) << entry.key;
        // The staged copy differs from the page only by a contact handle, and none is set in this build.
#ifdef VELUNOR_CONTACT_HANDLE_EMPTY
        EXPECT_EQ(staged, read_file(VELUNOR_PAGE_DIR / relative)) << entry.key;
#endif
    }
}

TEST(bundle_test, fixture_keys_reach_any_depth_in_byte_order)
{
    // Byte order puts "B" (0x42) before "a" (0x61), "/a.txt" before "/a/b" because "." (0x2E)
    // precedes "/" (0x2F), and the key starting with 0xE6 last, since bytes compare as unsigned.
    const std::vector<std::string_view> expected{
        "/B.txt",   "/a.txt",     "/a/b/c/deep.js", "/a/index.html",
        "/a/x.css", "/empty.txt", "/index.html",    "/\xE6\xB7\xB1/\xE8\xA1\xA8.json",
    };
    EXPECT_EQ(keys_of(fixture_bundle_a()), expected);
    for (const auto key : expected) {
        // Going through u8string makes the path read the key as UTF-8, whatever the platform's
        // narrow encoding is.
        const auto relative = std::filesystem::path(std::u8string(key.begin() + 1, key.end()));
        EXPECT_EQ(lookup(fixture_bundle_a(), key), read_file(VELUNOR_FIXTURE_PAGE_DIR / relative)) << key;
    }
}

TEST(bundle_test, same_page_gives_the_same_bytes)
{
    const bundle a = fixture_bundle_a();
    const bundle b = fixture_bundle_b();
    // Must stop the test on a mismatch, since the loop indexes both tables by the size of the
    // first.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].key, b[i].key);
        EXPECT_TRUE(std::ranges::equal(a[i].stream, b[i].stream)) << a[i].key;
    }
    // The generated sources differ only in the name of the function they define.
    std::string source_b = read_file(VELUNOR_FIXTURE_BUNDLE_B);
    // Only the first occurrence is renamed, over the 16 characters both names have, so any further
    // difference still shows.
    source_b.replace(source_b.find("fixture_bundle_b"), 16, "fixture_bundle_a");
    EXPECT_EQ(read_file(VELUNOR_FIXTURE_BUNDLE_A), source_b);
}

TEST(bundle_test, missing_key_is_absent)
{
    // Near misses in case, length, slashes and query, plus keys that sort before the first entry
    // and after the last.
    for (const std::string_view key : {"", "/", "/Index.html", "/index.htm", "/index.html/", "index.html", "/assets",
                                       "/assets/citys.js?x=1", "/zzz"})
        EXPECT_EQ(lookup(page_bundle(), key), std::nullopt) << key;
    EXPECT_EQ(lookup(bundle{}, "/index.html"), std::nullopt);
}

TEST(bundle_test, stream_that_is_not_whole_and_valid_is_absent)
{
    const auto real = stream_of(page_bundle(), "/assets/citys.js");
    // The cut and extended streams below derive from this one, so their refusal means something
    // only if it decodes whole.
    ASSERT_TRUE(decompress(real));
    const std::vector<unsigned char> whole(real.begin(), real.end());

    std::vector<std::pair<std::string, std::vector<unsigned char>>> bad{
        {"empty", {}},
        {"not brotli", bytes_of("var provinces = [];")},
        {"first byte only", {whole.begin(), whole.begin() + 1}},
        {"half", {whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)}},
        {"last byte missing", {whole.begin(), whole.end() - 1}},
        {"one byte after the end", whole},
        {"a second stream after the end", whole},
    };
    // Rows 5 and 6 start as plain copies and are spoiled here by position; reordering the table
    // means changing these indices.
    bad[5].second.push_back(0);
    bad[6].second.insert(bad[6].second.end(), whole.begin(), whole.end());

    for (const auto& [name, stream] : bad) {
        EXPECT_EQ(decompress(stream), std::nullopt) << name;
        const bundle_entry entries[] = {{"/assets/citys.js", stream}};
        EXPECT_EQ(lookup(entries, "/assets/citys.js"), std::nullopt) << name;
    }
}
