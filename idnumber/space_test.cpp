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
// Fixed rather than today's date, because the expected sizes depend on it: births from 2026-12-20
// on count two days here.
constexpr civil_date as_of{2026, 12, 21};

// Leaves `fixed_codes` at its empty default, so the segments come from the region and code set of
// the constraints.
number_space build(make_constraints c, civil_date on = as_of)
{
    return number_space::build(c, on, regions);
}

// The region a make call names, as registry::resolve reads it.
region_codes in(const char* region, code_set codes = code_set::current)
{
    // The result is taken without a test, so the text has to resolve. `codes` steers the resolving
    // alone; the constraints carry their own, and the 110103 cases resolve under `current` while
    // building under `period`.
    return regions.resolve(region, codes).value();
}

// The cases pass a day, a month, a year, or two days or years joined by "..", both ends included.
// The text must parse, as the value is taken without a test.
day_range born(const char* text)
{
    return parse_born(text).value();
}

std::string number_of(const drawn& d)
{
    // Holds exactly the 18 characters with no terminating zero, so the string below is made with
    // an explicit length.
    char out[18];
    compose(d.code, d.birth.year, d.birth.month, d.birth.day, d.sequence, out);
    return std::string(out, 18);
}

} // namespace

// Walks the whole space of a single date. The set drops repeats, so 500 entries after 500 inserts
// show that no two indexes give the same number. The parity check ties odd sequences to males, and
// leaving the sex out doubles the size to 1,000.
TEST(idnumber_space_test, one_code_one_date_one_sex_holds_exactly_500_numbers)
{
    for (sex s : {sex::male, sex::female}) {
        const number_space space = build({in("440104"), born("1990-05-17"), s, code_set::current});
        ASSERT_EQ(space.size(), 500u);
        std::set<std::string> numbers;
        for (std::uint64_t i = 0; i < space.size(); ++i) {
            const drawn d = space.at(i);
            EXPECT_EQ(d.sequence % 2 == 1, s == sex::male);
            numbers.insert(number_of(d));
        }
        EXPECT_EQ(numbers.size(), 500u);
    }
    EXPECT_EQ(build({in("440104"), born("1990-05-17"), std::nullopt, code_set::current}).size(), 1000u);
}

// Each expected size is codes times days times sequences per day: May 1990 gives 31 * 1000 =
// 31,000, and February 2000, a leap year, gives 29 * 500 = 14,500 for one sex. The zero cases
// cover both ways to get nothing: a code left out and a birth range that is empty once cut to the
// as-of date.
TEST(idnumber_space_test, sizes_follow_codes_and_dates)
{
    struct case_t {
        make_constraints constraints;
        std::uint64_t size;
    } cases[] = {
        {{in("440104"), born("1990-05"), std::nullopt, code_set::current}, 31 * 1000},
        {{in("4419"), born("2000-02"), sex::female, code_set::current}, 29 * 500},
        {{in("110103"), born("2005"), std::nullopt, code_set::current}, 0}, // not in use in the last year
        {{in("110103"), born("2005"), std::nullopt, code_set::period}, 365 * 1000},
        {{in("110103"), born("2009..2012"), std::nullopt, code_set::period}, 365 * 1000}, // to 2009-12-31
        {{in("110229"), born("2009"), std::nullopt, code_set::list_2009}, 365 * 1000},
        {{in("440101"), born("2009"), std::nullopt, code_set::list_2009}, 0}, // a 市辖区 code
        {{in("110101"), born("2009"), std::nullopt, code_set::list_2009}, 365 * 1000},
        {{in("440104"), born("2027"), std::nullopt, code_set::current}, 0}, // after the as-of date
        {{in("440104"), born("2026-12-20..2027-01-05"), std::nullopt, code_set::current}, 2 * 1000},
        // A prefecture whose only 2009 entry under it is its 市辖区 is carried by its own code.
        {{in("6202", code_set::list_2009), born("2009"), std::nullopt, code_set::list_2009}, 365 * 1000},
        {{in("三亚市", code_set::list_2009), born("2009"), std::nullopt, code_set::list_2009}, 365 * 1000},
        // 四川省/涪陵市 of 1995-1996: its six county-level codes, for births up to 1996 only.
        {{in("四川省/涪陵市", code_set::period), born("1996-12-31..1997-01-01"), std::nullopt, code_set::period},
         6 * 1000},
    };
    // The failure message reads the region's first code, so every case in this table needs a
    // region with at least one code.
    for (const auto& c : cases)
        EXPECT_EQ(build(c.constraints).size(), c.size) << c.constraints.region->codes.front().entry->code;
}

TEST(idnumber_space_test, a_code_new_after_the_as_of_year_is_not_drawn)
{
    // 延庆区 came in 2015: on an as-of date in 2014 it is no code a number can carry.
    EXPECT_EQ(build({in("110119"), born("2000"), std::nullopt, code_set::current}, {2014, 6, 1}).size(), 0u);
    // Births in 2000 count although the code came later, since it is enough that the code holds in
    // some year from birth to the as-of year. 2000 has 366 days, hence 366,000 numbers.
    EXPECT_EQ(build({in("110119"), born("2000"), std::nullopt, code_set::current}, {2015, 6, 1}).size(), 366u * 1000);
}

// Checks `build` and `at` against `check_number`, then tests the sex, region and birth constraints
// again on each drawn number, so that a space that is valid but too wide fails as well.
TEST(idnumber_space_test, every_number_drawn_passes_check)
{
    struct case_t {
        const char* region; // nullptr: anywhere
        make_constraints constraints;
        region_rule rule;
    } cases[] = {
        {nullptr, {std::nullopt, std::nullopt, std::nullopt, code_set::current}, region_rule::strict},
        {nullptr, {std::nullopt, std::nullopt, std::nullopt, code_set::period}, region_rule::strict},
        {nullptr, {std::nullopt, std::nullopt, std::nullopt, code_set::list_2009}, region_rule::known},
        {"44", {std::nullopt, born("1980..1999"), sex::female, code_set::current}, region_rule::strict},
        {"1101", {std::nullopt, born("1981..2026"), sex::male, code_set::period}, region_rule::strict},
        {"46", {std::nullopt, born("2010..2026"), std::nullopt, code_set::period}, region_rule::strict},
        {"眉山市", {std::nullopt, std::nullopt, std::nullopt, code_set::period}, region_rule::strict},
        {"四川省/涪陵市", {std::nullopt, std::nullopt, std::nullopt, code_set::period}, region_rule::strict},
        {"嘉峪关市", {std::nullopt, std::nullopt, std::nullopt, code_set::list_2009}, region_rule::strict},
    };
    // Taken by non-const reference because the region is filled in here, resolved under the case's
    // own code set. A null name leaves it empty, which means anywhere.
    for (auto& c : cases) {
        if (c.region)
            c.constraints.region = in(c.region, c.constraints.codes);
        const number_space space = build(c.constraints);
        ASSERT_GT(space.size(), 0u) << (c.region ? c.region : "anywhere");
        // Using `i` directly would, at 1,000 numbers a day, keep 20,000 draws within the first 20
        // dates of the first code. Going through `p` reorders the indexes.
        const permutation p(space.size(), 7);
        // A space of up to 20,000 numbers is drawn whole; a larger one is sampled to keep the test
        // short.
        const std::uint64_t draws = std::min<std::uint64_t>(space.size(), 20000);
        for (std::uint64_t i = 0; i < draws; ++i) {
            const drawn d = space.at(p(i));
            const std::string number = number_of(d);
            // Must use the same as-of date the space was built for, since its numbers are promised
            // to pass on that date.
            const check_result r = check_number(number, {as_of, c.rule}, regions);
            ASSERT_TRUE(r.valid()) << number << " from " << (c.region ? c.region : "anywhere");
            if (c.constraints.only_sex) {
                ASSERT_EQ(r.male(), *c.constraints.only_sex == sex::male) << number;
            }
            if (c.constraints.region) {
                // The code lies in the region in some year the holder could have been given it.
                std::uint64_t years = 0;
                for (const region_codes::code_years& code : c.constraints.region->codes)
                    if (code.entry->code == d.code)
                        years = code.years;
                // Needs one year common to three masks: the code's years in the region, its years
                // in `finest`, and the years from birth to the as-of date. A code that is not
                // among the region's leaves `years` at 0 and fails here too.
                ASSERT_NE(years & d.entry->finest & regions.year_bits(d.birth.year, as_of.year), 0u)
                    << number << " in " << c.region;
            }
            if (c.constraints.born) {
                const std::int64_t day = day_number(d.birth);
                ASSERT_TRUE(day >= c.constraints.born->first && day <= c.constraints.born->last) << number;
            }
        }
    }
}

TEST(idnumber_space_test, a_name_draws_only_the_codes_that_were_under_it)
{
    // 5114 was 涪陵市's in 1995-1996 (511481 南川市 among them), 眉山市's from 2000.
    const auto drawn_codes = [](const make_constraints& c) {
        std::set<std::uint32_t> codes;
        const number_space space = build(c);
        // Without a sex constraint a segment holds at least one day, so 1,000 numbers or more. A
        // step of 997 is shorter than that and lands in every segment, so the set misses no code.
        for (std::uint64_t i = 0; i < space.size(); i += 997)
            codes.insert(space.at(i).code);
        return codes;
    };
    const std::set<std::uint32_t> by_name =
        drawn_codes({in("眉山市", code_set::period), std::nullopt, std::nullopt, code_set::period});
    const std::set<std::uint32_t> by_prefix =
        drawn_codes({in("5114", code_set::period), std::nullopt, std::nullopt, code_set::period});
    EXPECT_TRUE(by_prefix.contains(511481));
    EXPECT_FALSE(by_name.contains(511481));
    // Shows that the name does yield codes; the absence checked above would hold for an empty set
    // too.
    EXPECT_TRUE(by_name.contains(511402));
    // A province's and a prefecture's own code hold what their names hold.
    for (const auto& [code, name] : {std::pair{"440000", "广东省"}, {"440100", "广州市"}})
        EXPECT_EQ(build({in(code), born("1990-05"), std::nullopt, code_set::current}).size(),
                  build({in(name), born("1990-05"), std::nullopt, code_set::current}).size())
            << code;
    // Two empty spaces would also compare equal above, so this makes sure that the prefecture's
    // has numbers in it.
    EXPECT_GT(build({in("440100"), born("1990-05"), std::nullopt, code_set::current}).size(), 0u);
}

// Pins the order that `at` gives. Two dates of 500 male sequences make 1,000 numbers per code, so
// the date changes at index 500 and the code at index 1000.
TEST(idnumber_space_test, indexes_run_by_code_then_date_then_sequence)
{
    const number_space space = build({in("4401"), born("1990-01-01..1990-01-02"), sex::male, code_set::current});
    EXPECT_EQ(number_of(space.at(0)).substr(0, 17), "44010319900101001"); // 440103 荔湾区, the first code
    // Slot 1 becomes 1 * 2 + 1 = 3, as male sequences step through the odd numbers.
    EXPECT_EQ(number_of(space.at(1)).substr(14, 3), "003");
    // The last slot of the first date, 499 * 2 + 1 = 999.
    EXPECT_EQ(number_of(space.at(499)).substr(6, 11), "19900101999");
    EXPECT_EQ(number_of(space.at(500)).substr(6, 11), "19900102001");
    EXPECT_EQ(number_of(space.at(1000)).substr(0, 17), "44010419900101001");
    EXPECT_EQ(number_of(space.at(space.size() - 1)).substr(6, 11), "19900102999");
}
