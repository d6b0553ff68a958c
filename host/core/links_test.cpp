// Tests of the open-link policy with the configured pattern, and of the launch rate on a clock of the test's own.
#include "config.hpp"
#include "links.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

using namespace velunor;

TEST(links_test, configured_pattern_accepts_and_refuses)
{
    const link_policy links(app_config().security.open_link_pattern);
    const std::pair<std::string_view, bool> rows[] = {
        // One word character after the scheme is not enough: the pattern needs one more character.
        {"https://a", false},
        {"https://ab", true},
        {"http://a.", true},
        {"https://example.com/path?q=1#f", true},
        {"mailto:x", false},
        {"mailto:xy", true},
        {"mailto:someone@example.com", true},
        {"tel:1", false},
        {"tel:12", true},
        {"tel:+8612", false},
        // The rest after the word character is free.
        {"https://a b c", true},
        {"https://a\xE4\xBD\x9C", true},
        // Schemes and shapes the pattern does not name.
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"http:/x", false},
        {"ftp://ab", false},
        {"HTTPS://ab", false},
        {"https://", false},
        {"https://.ab", false},
        {"https://\xE4\xBD\x9C\xE8\x80\x85", false},
        {" https://ab", false},
        {"see https://ab", false},
        {"", false},
        // "." matches no line break, so the character after the prefix may not be one.
        {"https://a\n", false},
        {"https://a\nb", false},
    };
    for (const auto& [link, allowed] : rows)
        EXPECT_EQ(links.allows(link), allowed) << link;
}

TEST(links_test, link_with_a_control_character_is_refused_wherever_it_stands)
{
    using namespace std::string_view_literals;
    const link_policy links(app_config().security.open_link_pattern);
    const std::pair<std::string_view, bool> rows[] = {
        // What a launcher reading up to the NUL would open is not what the pattern judged.
        {"https://a\0https://example.com/"sv, false},
        {"https://ab\0"sv, false},
        {"https://example.com/\0x"sv, false},
        {"https://example.com/\x01", false},
        {"https://example.com/a\tb", false},
        {"https://example.com/\r", false},
        {"https://example.com/\x1b[31m", false},
        {"https://example.com/\x1f", false},
        {"https://example.com/\x7f", false},
        {"mailto:ab\x08", false},
        // C1 controls as UTF-8: NEL and CSI.
        {"https://example.com/\xC2\x80", false},
        {"https://example.com/\xC2\x85", false},
        {"https://example.com/\xC2\x9B", false},
        {"https://example.com/\xC2\x9F", false},
        // Their neighbours are ordinary characters.
        {"https://example.com/\xC2\xA0", true},
        {"https://example.com/ ~", true},
        {"https://example.com/\xC3\x85", true},
    };
    for (const auto& [link, allowed] : rows)
        EXPECT_EQ(links.allows(link), allowed) << link;
}

TEST(links_test, link_of_any_length_is_judged_without_a_bound)
{
    const link_policy links(app_config().security.open_link_pattern);
    const std::string long_tail(1'000'000, 'x');
    EXPECT_TRUE(links.allows("https://example.com/" + long_tail));
    EXPECT_FALSE(links.allows("https://example.com/" + long_tail + '\0'));
    EXPECT_FALSE(links.allows("ftp://example.com/" + long_tail));
}

TEST(links_test, policy_is_built_only_with_the_pattern_its_matcher_implements)
{
    EXPECT_NO_THROW(link_policy(app_config().security.open_link_pattern));
    for (const std::string_view other :
         {"", "(unclosed", "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+))",
          "^((mailto:\\w+)|(tel:\\w+)|(https://\\w+)).+", "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+ "})
        EXPECT_THROW(link_policy{other}, std::invalid_argument) << other;
}

// The pattern's own engine, the reference for the matcher: searched from the link's start only.
bool regex_matches(const std::regex& pattern, std::string_view link)
{
    return std::regex_search(link.begin(), link.end(), pattern, std::regex_constants::match_continuous);
}

TEST(links_test, matcher_agrees_with_the_regular_expression_on_every_two_characters_after_each_prefix)
{
    const std::regex pattern(std::string(app_config().security.open_link_pattern), std::regex::ECMAScript);
    std::size_t differing = 0;
    for (const std::string_view prefix :
         {"mailto:", "tel:", "http://", "https://", "https:/", "http:", "mailto", "Mailto:", "tel;", "htps://", ""}) {
        for (int first = 0; first < 256; ++first) {
            const std::string one = std::string(prefix) + static_cast<char>(first);
            if (matches_open_link_pattern(one) != regex_matches(pattern, one) && ++differing <= 20)
                ADD_FAILURE() << testing::PrintToString(one);
            for (int second = 0; second < 256; ++second) {
                const std::string two = one + static_cast<char>(second);
                for (const std::string& link : {two, two + "x", two + "\n"})
                    if (matches_open_link_pattern(link) != regex_matches(pattern, link) && ++differing <= 20)
                        ADD_FAILURE() << testing::PrintToString(link);
            }
        }
    }
    EXPECT_EQ(differing, 0u);
}

TEST(links_test, matcher_agrees_with_the_regular_expression_on_generated_links)
{
    // Links pieced together from parts of the schemes, word and other characters, line breaks, NUL and bytes
    // of UTF-8, so that most come close to the pattern's edge.
    const std::regex pattern(std::string(app_config().security.open_link_pattern), std::regex::ECMAScript);
    const std::string_view pieces[] = {"mailto:",
                                       "tel:",
                                       "http://",
                                       "https://",
                                       "http",
                                       "https",
                                       "mailto",
                                       "tel",
                                       ":",
                                       "/",
                                       "//",
                                       "s",
                                       "a",
                                       "Z",
                                       "0",
                                       "9",
                                       "_",
                                       "-",
                                       ".",
                                       " ",
                                       "\n",
                                       "\r",
                                       std::string_view("\0", 1),
                                       "\t",
                                       "\x7f",
                                       "\xC2\x85",
                                       "\xE4\xBD\x9C",
                                       "\xFF",
                                       "%",
                                       "%2",
                                       "\"",
                                       "\\",
                                       "@",
                                       "?",
                                       "#",
                                       "+",
                                       "MAILTO:",
                                       "HTTP://"};
    std::mt19937 random(16);
    std::size_t allowed = 0, differing = 0;
    for (int i = 0; i < 200'000; ++i) {
        std::string link;
        for (auto count = random() % 6; count-- > 0;)
            link += pieces[random() % std::size(pieces)];
        const bool matched = matches_open_link_pattern(link);
        allowed += matched ? 1 : 0;
        if (matched != regex_matches(pattern, link) && ++differing <= 20)
            ADD_FAILURE() << testing::PrintToString(link) << " matched: " << matched;
    }
    EXPECT_EQ(differing, 0u);
    // Both answers are common, so the agreement says something about each.
    EXPECT_GT(allowed, 2'000u);
    EXPECT_LT(allowed, 198'000u);
}

TEST(links_test, launched_form_encodes_what_a_uri_never_holds_literally)
{
    const std::pair<std::string_view, std::string_view> rows[] = {
        // A handler's command line cannot be split at a quote or a space, nor a path smuggled in.
        {R"(mailto:a@example.com" /a "C:\secret.txt)", "mailto:a@example.com%22%20/a%20%22C:%5Csecret.txt"},
        {"https://example.com/a b", "https://example.com/a%20b"},
        {"https://example.com/<>\\^`{|}", "https://example.com/%3C%3E%5C%5E%60%7B%7C%7D"},
        // A percent sign that starts an escape stays; any other is itself escaped.
        {"https://example.com/%20%7e%C3%A9", "https://example.com/%20%7e%C3%A9"},
        {"https://example.com/100%", "https://example.com/100%25"},
        {"https://example.com/%2", "https://example.com/%252"},
        {"https://example.com/%zz%2g", "https://example.com/%25zz%252g"},
        {"https://example.com/%%41", "https://example.com/%25%41"},
        // What a URI holds already is launched as it is, bytes of UTF-8 too.
        {"https://example.com/a?b=1&c=[2]#d!$'()*+,;=~", "https://example.com/a?b=1&c=[2]#d!$'()*+,;=~"},
        {"mailto:someone@example.com?subject=Hi", "mailto:someone@example.com?subject=Hi"},
        {"tel:+86-10-1234", "tel:+86-10-1234"},
        {"https://example.com/\xE4\xBD\x9C", "https://example.com/\xE4\xBD\x9C"},
    };
    const link_policy links(app_config().security.open_link_pattern);
    for (const auto& [link, form] : rows) {
        EXPECT_EQ(launch_form(link), form) << link;
        EXPECT_EQ(links.allows(launch_form(link)), links.allows(link)) << link;
    }
}

TEST(links_test, launch_rate_lets_a_burst_through_then_one_launch_per_refill)
{
    using namespace std::chrono_literals;
    launch_rate::clock::time_point now{};
    launch_rate rate([&] { return now; });
    // [milliseconds since the start, launches asked at that moment, launches let through]
    const std::tuple<int, int, int> rows[] = {
        {0, 50, 4},     // a loop: the burst, and nothing more
        {499, 1, 0},    // not a whole refill yet
        {500, 2, 1},    // one refill, one launch
        {1999, 5, 2},   // three refills since 0 ms, one of them spent at 500 ms
        {2000, 1, 1},   // the fourth
        {60000, 50, 4}, // a long quiet time fills the bucket, and no more than that
        {60250, 1, 0},  // the refill counts from the moment it was last full
        {60500, 1, 1},
    };
    for (const auto& [at, asked, let_through] : rows) {
        now = launch_rate::clock::time_point{} + std::chrono::milliseconds(at);
        int launched = 0;
        for (int i = 0; i < asked; ++i)
            launched += rate.take() ? 1 : 0;
        EXPECT_EQ(launched, let_through) << at << " ms";
    }
    EXPECT_EQ(rate.refusal("https://example.com/"),
              "link not opened: too many links in a short time (at most 4 at once, then 2 a second): "
              "https://example.com/");
    EXPECT_EQ(launch_rate([&] { return now; }, 1, 2s).refusal("tel:1"),
              "link not opened: too many links in a short time (at most 1 at once, then 30 a minute): tel:1");
}
