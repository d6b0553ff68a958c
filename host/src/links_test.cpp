// Tests of the open-link policy with the configured pattern.
#include "config.hpp"
#include "links.hpp"

#include <gtest/gtest.h>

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

TEST(links_test, link_longer_than_the_bound_is_refused_without_crashing)
{
    const link_policy links(app_config().security.open_link_pattern);
    const std::string prefix = "https://example.com/";
    const std::string longest = prefix + std::string(link_policy::max_link_length - prefix.size(), 'x');
    EXPECT_TRUE(links.allows(longest));
    EXPECT_FALSE(links.allows(longest + "x"));
    // Long enough to overflow the stack were the matcher to run over it.
    EXPECT_FALSE(links.allows(prefix + std::string(1'000'000, 'x')));
}

TEST(links_test, pattern_that_does_not_compile_throws)
{
    EXPECT_THROW(link_policy("(unclosed"), std::regex_error);
}
