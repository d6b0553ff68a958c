// Tests of page serving: which entry each request target gets, with which content type and headers.
#include "serving.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace velunor {
// Supplies nested directories, an /a/index.html and a key with non-ASCII bytes, which the page's
// own bundle is not asked for in these tests.
bundle fixture_bundle_a() noexcept;
} // namespace velunor

using namespace velunor;

namespace {

struct row {
    std::string_view target;
    std::string_view served_key; // the entry whose bytes make the body
    std::string_view content_type;
};

// Checks one row through serve(). It returns void because ASSERT_TRUE leaves the function with a
// plain return; that ends this row only, and a caller's loop goes on with the next.
void expect_served(bundle files, const row& r)
{
    const auto answer = serve(files, r.target);
    ASSERT_TRUE(answer) << r.target;
    // The expected body comes from the same bundle through lookup(); value() throws when
    // served_key has no decodable entry, so a mistyped key in a row fails the test.
    EXPECT_EQ(answer->body, lookup(files, r.served_key).value()) << r.target;
    EXPECT_EQ(answer->content_type, r.content_type) << r.target;
    // Whatever is served, and a miss too, carries the origin's policy.
    const auto headers = answer->headers();
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].name, "Content-Type");
    EXPECT_EQ(headers[0].value, r.content_type) << r.target;
    EXPECT_EQ(headers[1].name, "Content-Security-Policy");
    EXPECT_EQ(headers[1].value, content_security_policy()) << r.target;
}

// The still encoded stream of an entry, for building small bundles out of real page data. The span
// owns nothing, so the bytes must outlive it; an absent key gives an empty span and no failure
// here.
std::span<const unsigned char> stream_of(bundle files, std::string_view key)
{
    for (const auto& entry : files)
        if (entry.key == key)
            return entry.stream;
    return {};
}

// Bytes that sit under a key yet do not decode, which tells an undecodable entry apart from an
// absent one.
constexpr unsigned char garbage[] = {'n', 'o', 't', ' ', 'b', 'r', 'o', 't', 'l', 'i'};

} // namespace

TEST(serving_test, page_requests)
{
    // key_of cuts the target at the first "?" or "#", decodes it, then resolves dot segments. So
    // "#frag" leaves an empty path, which becomes "/" and then "/index.html", and
    // "/assets%2Fcitys.js" splits like a plain path. "//assets/citys.js" keeps its empty first
    // segment and "/assets/citys.js/" turns into "/assets/citys.js/index.html"; neither is a key,
    // so both are misses.
    const row rows[] = {
        // The root and the entry document.
        {"", "/index.html", "text/html"},
        {"/", "/index.html", "text/html"},
        {"/index.html", "/index.html", "text/html"},
        {"index.html", "/index.html", "text/html"},
        // Queries and fragments change nothing.
        {"/assets/citys.js?x=1", "/assets/citys.js", "text/javascript"},
        {"/assets/function.js#top", "/assets/function.js", "text/javascript"},
        {"/assets/function.js?a=1#b?c", "/assets/function.js", "text/javascript"},
        {"/?x", "/index.html", "text/html"},
        {"#frag", "/index.html", "text/html"},
        // Keys are case-sensitive: anything without an entry gets the entry document.
        {"/Index.html", "/index.html", "text/html"},
        {"/assets/Citys.js", "/index.html", "text/html"},
        {"/missing.png", "/index.html", "text/html"},
        {"/assets/", "/index.html", "text/html"},
        {"/assets", "/index.html", "text/html"},
        {"/assets/citys.js/", "/index.html", "text/html"},
        {"//assets/citys.js", "/index.html", "text/html"},
        // Escapes are decoded; a malformed one is a miss. Each decoded row lands on an entry that is not the
        // entry document, which every miss gets too.
        {"/assets/%63itys.js", "/assets/citys.js", "text/javascript"},
        {"/assets%2Fcitys.js", "/assets/citys.js", "text/javascript"},
        {"/%61ssets/%66unction.%6As", "/assets/function.js", "text/javascript"},
        {"/assets/citys.js%", "/index.html", "text/html"},
        {"/assets/citys.js%2", "/index.html", "text/html"},
        {"/assets/%zzcitys.js", "/index.html", "text/html"},
        {"/assets/citys.js%00", "/index.html", "text/html"},
        // Dot segments resolve as in a URL, after the escapes are decoded (so "%2e%2e" is ".."); ".." stops at
        // the root.
        {"/assets/./citys.js", "/assets/citys.js", "text/javascript"},
        {"/other/../assets/citys.js", "/assets/citys.js", "text/javascript"},
        {"/../../assets/function.js", "/assets/function.js", "text/javascript"},
        {"/assets/%2e%2e/assets/citys.js", "/assets/citys.js", "text/javascript"},
        {"/other/%2E%2E/assets/function.js", "/assets/function.js", "text/javascript"},
        {"/assets/%2e/citys.js", "/assets/citys.js", "text/javascript"},
        {"/other/.%2e/assets/citys.js", "/assets/citys.js", "text/javascript"},
    };
    for (const auto& r : rows)
        expect_served(page_bundle(), r);
}

TEST(serving_test, nested_files_and_directories)
{
    // In "/a/b/c/../../" the two ".." remove c and b, the empty last segment leaves "/a/", and
    // "index.html" is added. "/a" has no slash at its end, so it is a miss and gets the root's
    // document, not the one in /a/.
    const row rows[] = {
        {"/a/b/c/deep.js", "/a/b/c/deep.js", "text/javascript"},
        {"/a/x.css?v=2", "/a/x.css", "text/css"},
        {"/a/", "/a/index.html", "text/html"},
        {"/a/b/c/../../", "/a/index.html", "text/html"},
        // A path ending in a dot segment names a directory, decoded or not.
        {"/a/b/..", "/a/index.html", "text/html"},
        {"/a/b/%2e%2e", "/a/index.html", "text/html"},
        {"/a/%2e", "/a/index.html", "text/html"},
        {"/a/b/%2e%2e/x.css", "/a/x.css", "text/css"},
        {"/a", "/index.html", "text/html"},
        {"/a/b/", "/index.html", "text/html"},
        {"/empty.txt", "/empty.txt", "text/plain"},
        {"/%E6%B7%B1/%E8%A1%A8.json", "/\xE6\xB7\xB1/\xE8\xA1\xA8.json", "application/json"},
    };
    for (const auto& r : rows)
        expect_served(fixture_bundle_a(), r);
}

TEST(serving_test, content_type_by_extension)
{
    // Only what follows the last "." of the last path segment counts: "/dir.js/file" has no
    // extension, "/x.tar.gz" has "gz", and a dot that starts the name begins none. Extensions
    // match in any case, unlike keys. For the empty key rfind gives npos, and npos + 1 wraps to 0,
    // so substr stays in range.
    const std::pair<std::string_view, std::string_view> rows[] = {
        {"/index.html", "text/html"},
        {"/a/page.htm", "text/html"},
        {"/assets/citys.js", "text/javascript"},
        {"/m.mjs", "text/javascript"},
        {"/s.css", "text/css"},
        {"/d.json", "application/json"},
        {"/i.svg", "image/svg+xml"},
        {"/i.png", "image/png"},
        {"/i.jpg", "image/jpeg"},
        {"/favicon.ico", "image/x-icon"},
        {"/f.woff2", "font/woff2"},
        {"/w.wasm", "application/wasm"},
        {"/r.txt", "text/plain"},
        {"/LOGO.PNG", "image/png"},
        {"/x.tar.gz", "application/octet-stream"},
        {"/README", "application/octet-stream"},
        {"/.hidden", "application/octet-stream"},
        {"/dir.js/file", "application/octet-stream"},
        {"/trailing.", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    for (const auto& [key, type] : rows)
        EXPECT_EQ(content_type_of(key), type) << key;
}

TEST(serving_test, entry_that_does_not_decode_is_a_miss)
{
    // Keys stay in ascending order, which the binary search in has_entry requires of a bundle.
    const bundle_entry entries[] = {
        {"/broken.js", garbage},
        {"/index.html", stream_of(page_bundle(), "/index.html")},
    };
    // The content type follows the entry that was served, so it is text/html although the target
    // ends in ".js".
    expect_served(entries, {"/broken.js", "/index.html", "text/html"});
}

TEST(serving_test, no_answer_only_without_a_decodable_entry_document)
{
    const bundle_entry broken_document[] = {
        {"/assets/citys.js", stream_of(page_bundle(), "/assets/citys.js")},
        {"/index.html", garbage},
    };
    EXPECT_EQ(serve(broken_document, "/"), std::nullopt);
    // The miss falls back to the entry document, and after that serve() has nothing left to try.
    EXPECT_EQ(serve(broken_document, "/missing"), std::nullopt);
    // The other entries are still served.
    expect_served(broken_document, {"/assets/citys.js", "/assets/citys.js", "text/javascript"});
    EXPECT_EQ(serve(bundle{}, "/"), std::nullopt);
}

TEST(serving_test, entry_of_its_own_or_a_miss)
{
    // The empty target counts as the root. "/assets/" is looked up as "/assets/index.html", which
    // this bundle lacks, and a malformed escape yields an empty key, which has_entry turns down.
    const std::pair<std::string_view, bool> rows[] = {
        {"/", true},
        {"", true},
        {"/index.html?x=1", true},
        {"/assets/citys.js#a", true},
        {"/assets/%63itys.js", true},
        {"/other/../assets/function.js", true},
        {"/assets/", false},
        {"/assets", false},
        {"/Index.html", false},
        {"/sub/page.html", false},
        {"/assets/citys.js%", false},
        {"/assets/citys.js/", false},
    };
    for (const auto& [target, own] : rows)
        EXPECT_EQ(has_entry(page_bundle(), target), own) << target;
    EXPECT_TRUE(has_entry(fixture_bundle_a(), "/a/"));
    EXPECT_FALSE(has_entry(fixture_bundle_a(), "/a/b/"));
    EXPECT_FALSE(has_entry(bundle{}, "/"));
}

TEST(serving_test, the_policy_is_the_one_written_for_the_page_and_allows_no_other_origin)
{
    const std::string_view policy = content_security_policy();
    // If the file cannot be opened, text stays empty and the comparison fails, since the expected
    // string holds at least the newline.
    std::ifstream file(VELUNOR_POLICY_FILE);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), std::string(policy) + "\n");
    EXPECT_TRUE(policy.starts_with("default-src 'none'; script-src 'self' 'unsafe-hashes' 'sha256-")) << policy;
    // These are substring searches: "http" also catches https, and "unsafe-eval" also catches
    // 'wasm-unsafe-eval'.
    for (const std::string_view loose : {"*", "unsafe-inline", "unsafe-eval", "http", "data:", "blob:"})
        EXPECT_EQ(policy.find(loose), std::string_view::npos) << loose;
    // Each directive must be written out with a quoted first source; the leading "; " keeps a
    // longer name from matching. This matters most for form-action and base-uri, which do not fall
    // back to default-src.
    for (const std::string_view directive : {"connect-src", "img-src", "style-src", "font-src", "media-src",
                                             "object-src", "frame-src", "worker-src", "form-action", "base-uri"})
        EXPECT_NE(policy.find(std::string("; ") + std::string(directive) + " '"), std::string_view::npos) << directive;
}
