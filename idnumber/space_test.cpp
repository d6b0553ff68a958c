// The space make draws from: its size for constraints, each number in it passing check, and its bounds.
#include "space.hpp"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "check.hpp"
#include "layout.hpp"
#include "permutation.hpp"

using namespace velunor::idnumber;

namespace {

const registry& regions = registry::instance();
constexpr civil_date as_of{2026, 12, 21};

number_space build(make_constraints c, civil_date on = as_of)
{
    return number_space::build(c, on, regions);
}

day_range born(const char* text)
{
    return parse_born(text).value();
}

std::string number_of(const drawn& d)
{
    char out[18];
    compose(d.code, d.birth.year, d.birth.month, d.birth.day, d.sequence, out);
    return std::string(out, 18);
}

} // namespace

TEST(idnumber_space_test, one_code_one_date_one_sex_holds_exactly_500_numbers)
{
    for (sex s : {sex::male, sex::female}) {
        const number_space space = build({"440104", born("1990-05-17"), s, code_set::current});
        ASSERT_EQ(space.size(), 500u);
        std::set<std::string> numbers;
        for (std::uint64_t i = 0; i < space.size(); ++i) {
            const drawn d = space.at(i);
            EXPECT_EQ(d.sequence % 2 == 1, s == sex::male);
            numbers.insert(number_of(d));
        }
        EXPECT_EQ(numbers.size(), 500u);
    }
    EXPECT_EQ(build({"440104", born("1990-05-17"), std::nullopt, code_set::current}).size(), 1000u);
}

TEST(idnumber_space_test, sizes_follow_codes_and_dates)
{
    struct case_t {
        make_constraints constraints;
        std::uint64_t size;
    } cases[] = {
        {{"440104", born("1990-05"), std::nullopt, code_set::current}, 31 * 1000},
        {{"4419", born("2000-02"), sex::female, code_set::current}, 29 * 500},
        {{"110103", born("2005"), std::nullopt, code_set::current}, 0}, // not in use in the last year
        {{"110103", born("2005"), std::nullopt, code_set::period}, 365 * 1000},
        {{"110103", born("2009..2012"), std::nullopt, code_set::period}, 365 * 1000}, // to 2009-12-31
        {{"110229", born("2009"), std::nullopt, code_set::list_2009}, 365 * 1000},
        {{"440101", born("2009"), std::nullopt, code_set::list_2009}, 0}, // a 市辖区 code
        {{"110101", born("2009"), std::nullopt, code_set::list_2009}, 365 * 1000},
        {{"440104", born("2027"), std::nullopt, code_set::current}, 0}, // after the as-of date
        {{"440104", born("2026-12-20..2027-01-05"), std::nullopt, code_set::current}, 2 * 1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(build(c.constraints).size(), c.size) << c.constraints.prefix;
}

TEST(idnumber_space_test, a_code_new_after_the_as_of_year_is_not_drawn)
{
    // 延庆区 came in 2015: on an as-of date in 2014 it is no code a number can carry.
    EXPECT_EQ(build({"110119", born("2000"), std::nullopt, code_set::current}, {2014, 6, 1}).size(), 0u);
    EXPECT_EQ(build({"110119", born("2000"), std::nullopt, code_set::current}, {2015, 6, 1}).size(), 366u * 1000);
}

TEST(idnumber_space_test, every_number_drawn_passes_check)
{
    struct case_t {
        make_constraints constraints;
        region_rule rule;
    } cases[] = {
        {{"", std::nullopt, std::nullopt, code_set::current}, region_rule::strict},
        {{"", std::nullopt, std::nullopt, code_set::period}, region_rule::strict},
        {{"", std::nullopt, std::nullopt, code_set::list_2009}, region_rule::known},
        {{"44", born("1980..1999"), sex::female, code_set::current}, region_rule::strict},
        {{"1101", born("1981..2026"), sex::male, code_set::period}, region_rule::strict},
        {{"46", born("2010..2026"), std::nullopt, code_set::period}, region_rule::strict},
    };
    for (const auto& c : cases) {
        const number_space space = build(c.constraints);
        ASSERT_GT(space.size(), 0u);
        const permutation p(space.size(), 7);
        const std::uint64_t draws = std::min<std::uint64_t>(space.size(), 20000);
        for (std::uint64_t i = 0; i < draws; ++i) {
            const drawn d = space.at(p(i));
            const std::string number = number_of(d);
            const check_result r = check_number(number, {as_of, c.rule}, regions);
            ASSERT_TRUE(r.valid()) << number << " from prefix '" << c.constraints.prefix << "'";
            if (c.constraints.only_sex) {
                ASSERT_EQ(r.male(), *c.constraints.only_sex == sex::male) << number;
            }
            ASSERT_TRUE(number.starts_with(c.constraints.prefix)) << number;
            if (c.constraints.born) {
                const std::int64_t day = day_number(d.birth);
                ASSERT_TRUE(day >= c.constraints.born->first && day <= c.constraints.born->last) << number;
            }
        }
    }
}

TEST(idnumber_space_test, indexes_run_by_code_then_date_then_sequence)
{
    const number_space space = build({"4401", born("1990-01-01..1990-01-02"), sex::male, code_set::current});
    EXPECT_EQ(number_of(space.at(0)).substr(0, 17), "44010319900101001"); // 440103 荔湾区, the first code
    EXPECT_EQ(number_of(space.at(1)).substr(14, 3), "003");
    EXPECT_EQ(number_of(space.at(499)).substr(6, 11), "19900101999");
    EXPECT_EQ(number_of(space.at(500)).substr(6, 11), "19900102001");
    EXPECT_EQ(number_of(space.at(1000)).substr(0, 17), "44010419900101001");
    EXPECT_EQ(number_of(space.at(space.size() - 1)).substr(6, 11), "19900102999");
}
