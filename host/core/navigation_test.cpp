// Tests of the application's origin: which addresses are under it, and what each top-level navigation gets.
#include "navigation.hpp"

#include <gtest/gtest.h>

namespace velunor {
bundle fixture_bundle_a() noexcept;
} // namespace velunor

using namespace velunor;

TEST(navigation_test, addresses_under_the_origin_and_their_targets)
{
    // Matching the leading characters alone would accept too much: localhostx, localhost.example
    // and localhost:8080 all begin with app_origin. What follows the host has to be nothing, "/",
    // "?" or "#". An empty path becomes "/" in front of the query or fragment, and escapes stay as
    // written, since decoding belongs to the key lookup.
    const std::pair<std::string_view, std::optional<std::string>> rows[] = {
        {"velunor://localhost", "/"},
        {"velunor://localhost/", "/"},
        {"velunor://localhost?x=1", "/?x=1"},
        {"velunor://localhost#top", "/#top"},
        {"velunor://localhost/assets/citys.js?v=1#a", "/assets/citys.js?v=1#a"},
        {"velunor://localhost/%E6%B7%B1", "/%E6%B7%B1"},
        // Other hosts, ports, users and schemes.
        {"velunor://localhost:8080/", std::nullopt},
        {"velunor://localhost.example/", std::nullopt},
        {"velunor://localhostx/", std::nullopt},
        {"velunor://user@localhost/", std::nullopt},
        {"velunor://elsewhere/index.html", std::nullopt},
        {"velunor:/localhost/", std::nullopt},
        {"velunor:localhost", std::nullopt},
        {"https://localhost/", std::nullopt},
        {"about:blank", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [address, target] : rows)
        EXPECT_EQ(target_of(address), target) << address;
}

TEST(navigation_test, window_page_is_joined_to_the_origin)
{
    // Only the whole name "index.html" shortens to the root; "/a/index.html" keeps its last
    // segment. The join leaves exactly one slash, whether or not the page brings its own.
    const std::pair<std::string_view, std::string_view> rows[] = {
        {"index.html", "velunor://localhost/"},
        {"", "velunor://localhost/"},
        {"other.html", "velunor://localhost/other.html"},
        {"/a/index.html", "velunor://localhost/a/index.html"},
    };
    for (const auto& [page, address] : rows)
        EXPECT_EQ(address_of_page(page), address) << page;
}

TEST(navigation_test, top_level_navigation_loads_only_documents_with_their_own_path)
{
    struct row {
        std::string_view address;
        verdict kind;
        // Compared for every verdict, so allow and refuse must leave the address empty.
        std::string_view instead;
    };
    // The decoded key decides, not the spelling: "%63" is "c", so that row finds /assets/citys.js,
    // while a lone "%" at the end is malformed and names no key. A redirect drops the path but
    // keeps the rest, so "/sub/page.html?x=1#y" leads to "/?x=1#y".
    const row rows[] = {
        {"velunor://localhost/", verdict::allow, ""},
        {"velunor://localhost/?x=1#y", verdict::allow, ""},
        {"velunor://localhost/index.html", verdict::allow, ""},
        {"velunor://localhost/assets/citys.js", verdict::allow, ""},
        {"velunor://localhost/assets/%63itys.js", verdict::allow, ""},
        // No path: the bridge's scripts are given for "velunor://localhost/*" only.
        {"velunor://localhost", verdict::redirect, "velunor://localhost/"},
        {"velunor://localhost?x=1", verdict::redirect, "velunor://localhost/?x=1"},
        {"velunor://localhost#top", verdict::redirect, "velunor://localhost/#top"},
        // A path without an entry would show the entry document where its relative scripts miss.
        {"velunor://localhost/sub/page.html", verdict::redirect, "velunor://localhost/"},
        {"velunor://localhost/sub/page.html?x=1#y", verdict::redirect, "velunor://localhost/?x=1#y"},
        {"velunor://localhost/sub/", verdict::redirect, "velunor://localhost/"},
        {"velunor://localhost/assets/", verdict::redirect, "velunor://localhost/"},
        {"velunor://localhost/Index.html", verdict::redirect, "velunor://localhost/"},
        {"velunor://localhost/assets/citys.js%", verdict::redirect, "velunor://localhost/"},
        // Other origins never load.
        {"velunor://elsewhere/", verdict::refuse, ""},
        {"velunor://localhost:1/", verdict::refuse, ""},
        {"http://127.0.0.1:8080/", verdict::refuse, ""},
        {"about:blank", verdict::refuse, ""},
        {"data:text/html,<p>x", verdict::refuse, ""},
    };
    for (const auto& r : rows) {
        const navigation decided = decide_navigation(page_bundle(), r.address);
        EXPECT_EQ(decided.kind, r.kind) << r.address;
        EXPECT_EQ(decided.address, r.instead) << r.address;
        // Where a redirect leads loads as it is: no navigation goes round in circles.
        if (decided.kind == verdict::redirect) {
            // Feeds the redirect's own address back in; a second redirect here could keep the view
            // from ever settling on a document.
            EXPECT_EQ(decide_navigation(page_bundle(), decided.address).kind, verdict::allow) << r.address;
        }
    }
}

TEST(navigation_test, directories_with_their_own_index_load_in_place)
{
    // "/a/" becomes the key /a/index.html and is found. "/a/b/" has files further down but no
    // index.html, and "/a" without its slash is looked up as a file of that name, so both go to
    // the root.
    const std::pair<std::string_view, verdict> rows[] = {
        {"velunor://localhost/a/", verdict::allow},
        {"velunor://localhost/a/b/c/deep.js", verdict::allow},
        {"velunor://localhost/a/b/", verdict::redirect},
        {"velunor://localhost/a", verdict::redirect},
    };
    for (const auto& [address, kind] : rows)
        EXPECT_EQ(decide_navigation(fixture_bundle_a(), address).kind, kind) << address;
    // Even a bundle without an entry document loads its root rather than redirect to it for ever.
    EXPECT_EQ(decide_navigation(bundle{}, "velunor://localhost/").kind, verdict::allow);
    // The path is a miss in an empty bundle, and its redirect ends after one step because the root
    // itself is allowed above.
    EXPECT_EQ(decide_navigation(bundle{}, "velunor://localhost/x").address, "velunor://localhost/");
}
