// Calendar dates: validity, day numbers, age by calendar date, UTC+8's today, and ranges of birth dates and ages.
#include "dates.hpp"

#include <string>

#include <gtest/gtest.h>

using namespace velunor::idnumber;

namespace {

// Checks the date functions against fixed cases and against each other. Day numbers are turned
// back into ISO text through this helper, so that expected range ends can be written as plain
// dates. The conversion both ways is walked day by day over years 0 to 9999, and the ends of age
// ranges are checked again by computing the age on and just outside them.
std::string iso(std::int64_t day)
{
    // Ten characters and no terminator are written, so the string is built with an explicit
    // length.
    char text[10];
    format_iso_date(from_day_number(day), text);
    return std::string(text, 10);
}

} // namespace

TEST(idnumber_dates_test, calendar_dates)
{
    struct case_t {
        civil_date date;
        bool valid;
    } cases[] = {
        {{2024, 2, 29}, true},  {{2023, 2, 29}, false}, {{2000, 2, 29}, true}, {{1900, 2, 29}, false},
        {{1990, 2, 31}, false}, {{1990, 4, 31}, false}, {{1990, 4, 30}, true}, {{1990, 12, 31}, true},
        {{1990, 13, 1}, false}, {{1990, 0, 10}, false}, {{1990, 1, 0}, false}, {{1990, 1, 32}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_calendar_date(c.date), c.valid) << c.date.year << "-" << c.date.month << "-" << c.date.day;
}

TEST(idnumber_dates_test, day_numbers_run_day_by_day_through_every_year)
{
    EXPECT_EQ(day_number({1970, 1, 1}), 0);
    // 1 March 2000 opens era 5 of the conversion: 5 * 146097 - 719468 = 11017.
    EXPECT_EQ(day_number({2000, 3, 1}), 11017);
    // Stepped by month lengths alone, so it is a reference independent of the day-number formulas.
    // January and February of year 0 count as year -1 there, which exercises the negative era.
    civil_date expected{0, 1, 1};
    for (std::int64_t day = day_number({0, 1, 1}); day <= day_number({9999, 12, 31}); ++day) {
        const civil_date d = from_day_number(day);
        // A fatal assertion, since one wrong day would otherwise be followed by a failure for
        // every later day.
        ASSERT_EQ(d, expected) << day;
        ASSERT_EQ(day_number(d), day);
        if (++expected.day > days_in_month(expected.year, expected.month)) {
            expected.day = 1;
            if (++expected.month > 12) {
                expected.month = 1;
                ++expected.year;
            }
        }
    }
}

TEST(idnumber_dates_test, age_by_calendar_date)
{
    struct case_t {
        civil_date birth, on;
        int age;
    } cases[] = {
        {{1990, 5, 17}, {2026, 5, 16}, 35}, {{1990, 5, 17}, {2026, 5, 17}, 36},
        {{2000, 2, 29}, {2023, 2, 28}, 22}, // a 29 February birthday counts on 1 March in common years
        {{2000, 2, 29}, {2023, 3, 1}, 23},  {{2000, 2, 29}, {2024, 2, 28}, 23},
        {{2000, 2, 29}, {2024, 2, 29}, 24}, {{2026, 12, 21}, {2026, 12, 21}, 0},
    };
    // For the birthday of 29 February 2000, on 28 February 2023 the months match and 28 < 29, so
    // 23 - 1 = 22.
    for (const auto& c : cases)
        EXPECT_EQ(age_on(c.birth, c.on), c.age) << c.birth.year << "-" << c.birth.month << "-" << c.birth.day;
}

TEST(idnumber_dates_test, today_is_the_date_in_utc_plus_8)
{
    // 2026-12-20 15:59:59 UTC is still the 20th in China; one second later it is the 21st.
    const std::int64_t before = 1797782399;
    // Adding 8 hours gives 1797811199, the last second of day 20807; one second more starts day
    // 20808.
    EXPECT_EQ(china_date(before), (civil_date{2026, 12, 20}));
    EXPECT_EQ(china_date(before + 1), (civil_date{2026, 12, 21}));
    // Past 2038-01-19 (a 32-bit time_t's end) and up to the last day of year 9999, and before 1970.
    EXPECT_EQ(china_date(2222092800), (civil_date{2040, 6, 1}));     // 2040-05-31 16:00 UTC
    // The last second in China of the last date that four year digits can write.
    EXPECT_EQ(china_date(253402271999), (civil_date{9999, 12, 31})); // 9999-12-31 15:59:59 UTC
    // With 8 hours added this is -1 second, which must round down to day -1; plain integer
    // division would give day 0, 1970-01-01.
    EXPECT_EQ(china_date(-28801), (civil_date{1969, 12, 31}));
}

TEST(idnumber_dates_test, iso_dates)
{
    EXPECT_EQ(parse_iso_date("1990-05-17"), (civil_date{1990, 5, 17}));
    // The bad texts fail at different steps: length, separators, digits, then the calendar. Month
    // 13 has 0 days, so no day fits it.
    for (const char* bad : {"1990-5-17", "1990-02-30", "19900517", "1990-05-17 ", "abcd-ef-gh", "", "1990-13-01"})
        EXPECT_FALSE(parse_iso_date(bad)) << bad;
}

TEST(idnumber_dates_test, born_ranges)
{
    struct case_t {
        const char* text;
        const char* first;
        const char* last;
    } cases[] = {
        {"1990-05-17", "1990-05-17", "1990-05-17"},
        {"1990", "1990-01-01", "1990-12-31"},
        {"2024-02", "2024-02-01", "2024-02-29"},
        {"2023-02", "2023-02-01", "2023-02-28"},
        {"1980-01-01..1999-12-31", "1980-01-01", "1999-12-31"},
        {"1980..1989-06", "1980-01-01", "1989-06-30"},
    };
    for (const auto& c : cases) {
        const auto range = parse_born(c.text);
        ASSERT_TRUE(range) << c.text << ": " << range.error();
        EXPECT_EQ(iso(range.value().first), c.first) << c.text;
        EXPECT_EQ(iso(range.value().last), c.last) << c.text;
    }
    // An open end fails because its part is empty, while "1999..1980" has two good parts and fails
    // only when their days are compared.
    for (const char* bad : {"", "199", "1990-13", "1990-02-30", "1999..1980", "1990..", "..1990", "1990-05-17x"})
        EXPECT_FALSE(parse_born(bad)) << bad;
}

TEST(idnumber_dates_test, age_ranges_become_birth_ranges_on_the_as_of_date)
{
    // The oldest age sets the first birth date and the youngest the last. For 18..30 on
    // 2026-12-21, the last is 2008-12-21, and the first is the day after 1995-12-21, as someone
    // born on that day is already 31.
    struct case_t {
        const char* text;
        civil_date as_of;
        int min_age, max_age;
        const char* first;
        const char* last;
    } cases[] = {
        {"18..30", {2026, 12, 21}, 18, 30, "1995-12-22", "2008-12-21"},
        {"0", {2026, 12, 21}, 0, 0, "2025-12-22", "2026-12-21"},
        // On a 29 February, the same day 1 or 2 years back is the 28th of a common year.
        {"1..2", {2024, 2, 29}, 1, 2, "2021-03-01", "2023-02-28"},
    };
    for (const auto& c : cases) {
        const auto range = parse_age(c.text, c.as_of);
        ASSERT_TRUE(range) << c.text << ": " << range.error();
        EXPECT_EQ(iso(range.value().first), c.first) << c.text;
        EXPECT_EQ(iso(range.value().last), c.last) << c.text;
        // The ends hold the ages asked for, and the days just outside do not.
        const auto age = [&](std::int64_t day) { return age_on(from_day_number(day), c.as_of); };
        EXPECT_EQ(age(range.value().first), c.max_age) << c.text;
        EXPECT_EQ(age(range.value().first - 1), c.max_age + 1) << c.text;
        EXPECT_EQ(age(range.value().last), c.min_age) << c.text;
        // For age 0 this is a birth the day after the as-of date, for which `age_on` gives -1.
        EXPECT_EQ(age(range.value().last + 1), c.min_age - 1) << c.text;
    }
    // Ages are one to three digits, so a sign, an empty end and "1000" are refused before any date
    // is worked out; "30..18" is refused as backwards.
    for (const char* bad : {"", "a", "30..18", "-1", "18..", "1000"})
        EXPECT_FALSE(parse_age(bad, {2026, 12, 21})) << bad;
}
