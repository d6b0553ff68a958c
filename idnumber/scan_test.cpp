// The finder: the boundary rule on both sides of a number, every place in a chunk, blocks cut anywhere, near misses.
#include "scan.hpp"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace velunor::idnumber;

namespace {

const registry& regions = registry::instance();
constexpr civil_date as_of{2026, 12, 21};
const std::string with_x = "11010519491231002X"; // valid, X last
const std::string digits = "440105200809040863"; // valid, a digit last
const std::string wrong_check = "110105194912310021";

struct found {
    std::size_t offset, length;
    bool valid;
    bool operator==(const found&) const = default;
    friend void PrintTo(const found& f, std::ostream* os)
    {
        *os << "{" << f.offset << ", " << f.length << (f.valid ? ", valid}" : ", near}");
    }
};

std::vector<found> scan(const std::string& text, bool fifteen = false, bool near = false)
{
    std::vector<scan_hit> hits;
    scan_block(text, 0, {{as_of, region_rule::strict}, fifteen, near}, regions, hits);
    std::vector<found> out;
    for (const scan_hit& h : hits)
        out.push_back({h.offset, h.length, h.valid()});
    return out;
}

} // namespace

TEST(idnumber_scan_test, a_number_is_bounded_by_anything_but_ascii_digits_and_a_letter_on_either_side_bounds_it)
{
    struct case_t {
        std::string text;
        std::vector<found> hits;
    } cases[] = {
        {with_x, {{0, 18, true}}},
        {"身份证号" + with_x + "。", {{12, 18, true}}},
        {"号码：" + digits + "）", {{9, 18, true}}},
        {"【" + digits + "】", {{3, 18, true}}},
        {"{\"id\":\"" + with_x + "\",\"n\":1}", {{7, 18, true}}},
        {"https://a.example/u?id=" + digits + "&page=2", {{23, 18, true}}},
        {"id=" + digits + ";next", {{3, 18, true}}},
        {"a," + with_x + ",b\r\n", {{2, 18, true}}},
        // Letters before and after bound a number as any other non-digit.
        {"ID" + with_x, {{2, 18, true}}},
        {with_x + "abc", {{0, 18, true}}},
        {"user" + digits + "abc", {{4, 18, true}}},
        {digits + "X", {{0, 18, true}}},               // a letter after 18 digits
        {with_x.substr(0, 17) + "x", {{0, 18, true}}}, // lowercase x
        {with_x + "7", {{0, 18, true}}},               // a digit after the X is a run of its own
        // A full-width digit is no ASCII digit: it bounds.
        {"\xef\xbc\x91" + digits, {{3, 18, true}}},
        // Digits on either side make a longer run: no candidate, and none inside it.
        {"1" + digits, {}},
        {digits + "1", {}},
        {"6" + digits + "5", {}},
        {"1" + with_x, {}},
        {digits + digits, {}},
        {with_x.substr(0, 16) + "X", {}}, // 16 digits and X
        {digits.substr(0, 17), {}},
        {digits + " " + with_x, {{0, 18, true}, {19, 18, true}}},
        {"", {}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(scan(c.text), c.hits);
    }
}

TEST(idnumber_scan_test, near_misses_of_one_reason_only_with_near_and_fifteen_digits_only_with_fifteen)
{
    const std::string text = "a " + wrong_check + " b 110105491231002 c 11010519491331002X d " + digits;
    EXPECT_EQ(scan(text), (std::vector<found>{{62, 18, true}}));
    EXPECT_EQ(scan(text, true), (std::vector<found>{{23, 15, true}, {62, 18, true}}));
    // 19491331 is no date and the check character is then wrong too: two reasons, no near miss.
    std::vector<scan_hit> hits;
    scan_block(text, 0, {{as_of, region_rule::strict}, false, true}, regions, hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].offset, 2u);
    EXPECT_EQ(hits[0].result.reasons, reason_check_character);
    EXPECT_TRUE(hits[1].valid());
    // A birth after the as-of date is a near miss of its own reason.
    hits.clear();
    scan_block(digits, 0, {{{2000, 1, 1}, region_rule::strict}, false, true}, regions, hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].result.reasons, reason_future);
    EXPECT_TRUE(scan("x 1101054912310021 y 11010549123100 z", true).empty()); // 16 and 14 digits
}

// The masks are made 64 bytes at a time, and a run may begin, end or cross a chunk's edge anywhere.
TEST(idnumber_scan_test, a_number_anywhere_in_a_chunk_is_found_with_its_line_and_a_longer_run_never_is)
{
    for (std::size_t at = 0; at < 140; ++at) {
        SCOPED_TRACE(at);
        std::string text(at, 'a');
        for (std::size_t i = 5; i < at; i += 9)
            text[i] = '\n';
        const std::size_t breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        const std::size_t last = text.rfind('\n');
        std::vector<scan_hit> hits;
        scan_block(text + digits + "\n" + with_x, 0, {{as_of, region_rule::strict}}, regions, hits);
        ASSERT_EQ(hits.size(), 2u);
        EXPECT_EQ(hits[0].offset, at);
        EXPECT_EQ(hits[0].line, breaks);
        EXPECT_EQ(hits[0].line_start, last == std::string::npos ? no_line_start : last + 1);
        EXPECT_EQ(hits[1].offset, at + 19);
        EXPECT_EQ(hits[1].line, breaks + 1);
        EXPECT_EQ(hits[1].line_start, at + 19);
        EXPECT_TRUE(scan(text + "9" + digits + "!").empty());
        EXPECT_TRUE(scan(text + digits + "9!").empty());
    }
}

// A text read in blocks: each cut where undecided_from says, the next block beginning one byte before it.
TEST(idnumber_scan_test, a_text_scanned_in_blocks_cut_anywhere_gives_what_it_gives_whole)
{
    const std::string text = "x" + digits + "a" + with_x + "\n" + digits.substr(0, 10) + "," + wrong_check + "9\n" +
                             digits + with_x.substr(0, 17) + " 110105491231002\n" + with_x;
    const scan_options options{{as_of, region_rule::strict}, true, true};
    std::vector<scan_hit> whole;
    const scan_lines all = scan_block(text, 0, options, regions, whole);
    ASSERT_EQ(whole.size(), 4u);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::string_view head = std::string_view(text).substr(0, cut);
        const std::size_t decided = undecided_from(head);
        ASSERT_LE(decided, cut);
        std::vector<scan_hit> parts;
        const scan_lines first = scan_block(head.substr(0, decided), 0, options, regions, parts);
        const std::size_t split = parts.size();
        const std::size_t context = decided > 0 ? 1 : 0;
        const scan_lines second =
            scan_block(std::string_view(text).substr(decided - context), context, options, regions, parts);
        ASSERT_EQ(parts.size(), whole.size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const std::size_t base = i < split ? 0 : decided - context;
            EXPECT_EQ(parts[i].offset + base, whole[i].offset);
            EXPECT_EQ(parts[i].result.reasons, whole[i].result.reasons);
        }
        EXPECT_EQ(first.breaks + second.breaks, all.breaks);
    }
}
