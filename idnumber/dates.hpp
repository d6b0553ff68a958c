// Calendar dates: validity, day numbers, ISO 8601 text, age, China Standard Time's today, and birth ranges.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "result.hpp"

namespace velunor::idnumber {

struct civil_date {
    int year = 0, month = 0, day = 0;
    friend auto operator<=>(const civil_date&, const civil_date&) = default;
};

// An inclusive range of day numbers.
struct day_range {
    std::int64_t first = 0, last = -1;
    bool empty() const { return last < first; }
    friend bool operator==(const day_range&, const day_range&) = default;
};

// The earliest birth date a number may carry (check) or be made with (make): nobody alive was born before it.
inline constexpr civil_date earliest_birth{1900, 1, 1};
// The last date a number's four-digit year can write.
inline constexpr civil_date last_writable_date{9999, 12, 31};

inline bool is_leap_year(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}
inline int days_in_month(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}
inline bool is_calendar_date(const civil_date& date)
{
    return date.day >= 1 && date.day <= days_in_month(date.year, date.month);
}

// Days since 1970-01-01 in the proleptic Gregorian calendar, and back.
std::int64_t day_number(const civil_date& date);
civil_date from_day_number(std::int64_t days);

// Whole years from birth to `on`, by calendar date: a 29 February birthday counts on 1 March in common years.
int age_on(const civil_date& birth, const civil_date& on);

// The date in China Standard Time (UTC+8) at an instant in seconds since 1970-01-01 UTC: 64 bits, as a 32-bit
// time_t (WebAssembly's) stops in 2038.
civil_date china_date(std::int64_t unix_seconds);

// "YYYY-MM-DD", a calendar date with a four-digit year.
std::optional<civil_date> parse_iso_date(std::string_view text);
// Writes "YYYY-MM-DD" into out[0..9].
void format_iso_date(const civil_date& date, char* out);

// Birth dates: a date, a year ("1990"), a month ("1990-05") or a range of them ("1980..1999-06").
result<day_range> parse_born(std::string_view text);
// Birth dates by age: "MIN..MAX" or one age, in whole years on the as-of date.
result<day_range> parse_age(std::string_view text, const civil_date& as_of);

} // namespace velunor::idnumber
