// Checking numbers: the examples decoded exactly, invalid numbers with every reason, the region rules.
#include "check.hpp"

#include <string>

#include <gtest/gtest.h>

#include "layout.hpp"

using namespace velunor::idnumber;

namespace {

const registry& regions = registry::instance();
constexpr civil_date as_of{2026, 12, 21};

check_result check(std::string_view number, region_rule rule = region_rule::strict)
{
    return check_number(number, {as_of, rule}, regions);
}

// A body of 17 characters with its right check character, so that a case fails only for what it means to.
std::string with_check(const std::string& body)
{
    return body + check_character(body.c_str());
}

// The same with a check character that is not the right one.
std::string with_wrong_check(const std::string& body)
{
    return body + (check_character(body.c_str()) == '0' ? '1' : '0');
}

std::string codes_of(std::uint8_t reasons)
{
    std::string out;
    for (reason r : all_reasons)
        if (reasons & r)
            out.append(out.empty() ? "" : ";").append(reason_code(r));
    return out;
}

} // namespace

TEST(idnumber_check_test, the_standards_example_and_the_pages_worked_example_decode_exactly)
{
    const check_result a = check("11010519491231002X");
    ASSERT_TRUE(a.valid()) << codes_of(a.reasons);
    EXPECT_EQ(std::string(a.number.data(), 18), "11010519491231002X");
    EXPECT_EQ(a.code, 110105u);
    EXPECT_EQ(a.birth, (civil_date{1949, 12, 31}));
    EXPECT_EQ(age_on(a.birth, as_of), 76);
    EXPECT_EQ(a.sequence, 2);
    EXPECT_FALSE(a.male());
    EXPECT_EQ(a.right_check, 'X');
    EXPECT_EQ(a.notes, 0);
    const division da = regions.describe(*a.entry, a.birth.year, as_of.year);
    EXPECT_EQ(da.province, "北京市");
    EXPECT_EQ(da.prefecture, "");
    EXPECT_EQ(da.county, "朝阳区");

    const check_result b = check("42011119870605174X");
    ASSERT_TRUE(b.valid()) << codes_of(b.reasons);
    EXPECT_EQ(b.birth, (civil_date{1987, 6, 5}));
    EXPECT_EQ(b.sequence, 174);
    EXPECT_FALSE(b.male());
    const division db = regions.describe(*b.entry, b.birth.year, as_of.year);
    EXPECT_EQ(std::string(db.province) + std::string(db.prefecture) + std::string(db.county), "湖北省武汉市洪山区");
}

TEST(idnumber_check_test, invalid_numbers_with_every_reason_that_applies)
{
    struct case_t {
        std::string number;
        const char* reasons;
    } cases[] = {
        {"", "length"},
        {"1234", "length"},
        {"11010519491231002", "length"},
        {"11010519491231002XX", "length"},
        {"1101051949123100２X", "character"}, // 18 characters, one a full-width digit
        {"1101051949123100２２X", "length"},
        {"11010519491231002Y", "character"},
        {"1101051949123100X2", "character"}, // X only last
        {"A1010519491231002X", "character"}, // the region cannot be read; the date can
        {"110105194912A1002X", "character"}, // the date cannot be read; the region can
        {"11010519491231002X ", "length"},
        {with_check("11010519900231002"), "date"}, // 31 February
        {with_check("11010519000229002"), "date"}, // 1900 is a common year
        {with_check("11010520270101002"), "future"},
        {with_check("11010520261222002"), "future"}, // the day after the as-of date
        {with_check("99999919900101002"), "region"},
        {with_check("44010019900101002"), "region"}, // 广州市 has districts
        {with_check("44000019900101002"), "region"}, // a province
        {with_check("11010020000101002"), "region"}, // 2009-list group code
        {with_check("11010320120101002"), "region"}, // 崇文区, abolished 2010, before the birth
        {"110105194912310021", "check_character"},
        {"110105199002310021", "date;check_character"},
        {with_wrong_check("99999920270101002"), "future;region;check_character"},
        {"11010549123100X", "character"}, // 15 characters, no X at all
        {"110105490231002", "date"},
    };
    for (const auto& c : cases) {
        const check_result r = check(c.number);
        EXPECT_EQ(codes_of(r.reasons), c.reasons) << c.number;
    }
}

TEST(idnumber_check_test, the_right_check_character_is_given_with_the_wrong_one)
{
    const check_result r = check("110105194912310021");
    EXPECT_EQ(r.right_check, 'X');
    EXPECT_EQ(reason_message(reason_check_character, "110105194912310021", r, {as_of, region_rule::strict}),
              "wrong check character: 1, the right one is X");
}

TEST(idnumber_check_test, lowercase_x_and_the_fifteen_character_layout_are_read_and_said)
{
    const check_result lower = check("11010519491231002x");
    EXPECT_TRUE(lower.valid());
    EXPECT_EQ(lower.notes, note_lowercase_x);
    EXPECT_EQ(std::string(lower.number.data(), 18), "11010519491231002X");

    const check_result fifteen = check("110105491231002");
    EXPECT_TRUE(fifteen.valid()) << codes_of(fifteen.reasons);
    EXPECT_EQ(fifteen.notes, note_fifteen_digit);
    EXPECT_EQ(std::string(fifteen.number.data(), 18), "11010519491231002X");
    EXPECT_EQ(fifteen.birth, (civil_date{1949, 12, 31}));
}

TEST(idnumber_check_test, region_rules_across_the_history)
{
    struct case_t {
        const char* body; // 17 characters; the check character is added
        bool strict, known;
    } cases[] = {
        {"11010519491231002", true, true},  // in use throughout
        {"11010320050101002", true, true},  // 崇文区, born while in use
        {"11010320120101002", false, true}, // born after it went out of use in 2010
        {"11011920000101002", true, true},  // 延庆区, new in 2015: in use from the birth year to the as-of date
        {"11022920160101002", false, true}, // 延庆县, gone in 2015
        {"41900119880101002", true, true},  // 419001 reused: 义马市 1987-1989, 济源市 from 1996
        {"44190019900101002", true, true},  // 441900 东莞市, a prefecture that carries numbers
        {"46030020210101002", false, true}, // 三沙市 after its districts came in 2020
        {"46030020150101002", true, true},   {"44010019900101002", false, true}, // 广州市 itself, any level under known
        {"11010019900101002", false, true},                                      // 110100, only in the 2009 list
        {"99999919900101002", false, false},
    };
    for (const auto& c : cases) {
        const std::string number = with_check(c.body);
        EXPECT_EQ(check(number, region_rule::strict).valid(), c.strict) << number << " strict";
        EXPECT_EQ(check(number, region_rule::known).valid(), c.known) << number << " known";
        EXPECT_TRUE(check(number, region_rule::off).valid()) << number << " off";
    }
}

TEST(idnumber_check_test, the_as_of_date_moves_the_region_rule_and_the_future)
{
    const std::string yanqing = with_check("11011920000101002"); // 延庆区 from 2015
    EXPECT_FALSE(check_number(yanqing, {{2014, 6, 1}, region_rule::strict}, regions).valid());
    EXPECT_TRUE(check_number(yanqing, {{2015, 6, 1}, region_rule::strict}, regions).valid());
    const std::string born = with_check("11010520261221002");
    EXPECT_TRUE(check_number(born, {{2026, 12, 21}, region_rule::strict}, regions).valid());
    EXPECT_EQ(check_number(born, {{2026, 12, 20}, region_rule::strict}, regions).reasons, reason_future);
}

TEST(idnumber_check_test, tally_counts_lines_of_a_block)
{
    const std::string block = "11010519491231002X\r\n1234\n\n110105194912310021\n110105491231002";
    tally t;
    tally_lines(block, {as_of, region_rule::strict}, regions, t);
    EXPECT_EQ(t.total, 4u);
    EXPECT_EQ(t.valid, 2u);
    EXPECT_EQ(t.by_reason[0], 1u); // length
    EXPECT_EQ(t.by_reason[5], 1u); // check_character

    // A short line whose next line break falls where an 18-character number's would.
    tally short_lines;
    tally_lines("123\n45678901234567\n", {as_of, region_rule::strict}, regions, short_lines);
    EXPECT_EQ(short_lines.total, 2u);
}
