// Calendar dates: validity, day numbers, ISO 8601 text, age, China Standard Time's today, and birth ranges.
#include "dates.hpp"

#include <string>

#include "layout.hpp"

namespace velunor::idnumber {

// The era-based conversion: exact for every year, with no table and no loop.
std::int64_t day_number(const civil_date& date)
{
    const std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t year_of_era = y - era * 400;
    const std::int64_t month = date.month;
    const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

civil_date from_day_number(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t day_of_era = days - era * 146097;
    const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t mp = (5 * day_of_year + 2) / 153;
    const int day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}

int age_on(const civil_date& birth, const civil_date& on)
{
    // Comparing (month, day) pairs puts a 29 February birthday after 28 February and before 1 March.
    const bool before_birthday = on.month < birth.month || (on.month == birth.month && on.day < birth.day);
    return on.year - birth.year - (before_birthday ? 1 : 0);
}

civil_date china_date(std::int64_t unix_seconds)
{
    const std::int64_t seconds = unix_seconds + 8 * 3600;
    const std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    return from_day_number(days);
}

namespace {

bool digits(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

int number_of(std::string_view text)
{
    int n = 0;
    for (char c : text)
        n = n * 10 + (c - '0');
    return n;
}

failure backwards(std::string_view text)
{
    return said([&](language l) {
        return say(l, "the range ends before it starts: {text}", {{"text", quoted(text)}});
    });
}

// One end of a range of birth dates: the first and the last day it names.
result<day_range> parse_born_part(std::string_view text)
{
    const auto bad = [&] {
        return said([&](language l) {
            return say(l, "not a date, a year or a month (1990-05-17, 1990, 1990-05): {text}",
                       {{"text", quoted(text)}});
        });
    };
    if (text.size() == 4 && digits(text)) {
        const int year = number_of(text);
        return day_range{day_number({year, 1, 1}), day_number({year, 12, 31})};
    }
    if (text.size() == 7 && text[4] == '-' && digits(text.substr(0, 4)) && digits(text.substr(5, 2))) {
        const int year = number_of(text.substr(0, 4));
        const int month = number_of(text.substr(5, 2));
        if (month < 1 || month > 12)
            return bad();
        return day_range{day_number({year, month, 1}), day_number({year, month, days_in_month(year, month)})};
    }
    if (const auto date = parse_iso_date(text))
        return day_range{day_number(*date), day_number(*date)};
    return bad();
}

// The latest calendar date on or before the pair (year, month, day), whose day may be one the month lacks.
std::int64_t last_on_or_before(int year, int month, int day)
{
    const int last = days_in_month(year, month);
    return day_number({year, month, day > last ? last : day});
}

} // namespace

std::optional<civil_date> parse_iso_date(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digits(text.substr(0, 4)) ||
        !digits(text.substr(5, 2)) || !digits(text.substr(8, 2)))
        return std::nullopt;
    const civil_date date{number_of(text.substr(0, 4)), number_of(text.substr(5, 2)), number_of(text.substr(8, 2))};
    if (!is_calendar_date(date))
        return std::nullopt;
    return date;
}

void format_iso_date(const civil_date& date, char* out)
{
    put_digits(out, static_cast<std::uint32_t>(date.year), 4);
    out[4] = '-';
    put_digits(out + 5, static_cast<std::uint32_t>(date.month), 2);
    out[7] = '-';
    put_digits(out + 8, static_cast<std::uint32_t>(date.day), 2);
}

result<day_range> parse_born(std::string_view text)
{
    const auto dots = text.find("..");
    if (dots == std::string_view::npos)
        return parse_born_part(text);
    auto first = parse_born_part(text.substr(0, dots));
    if (!first)
        return first.cause();
    auto last = parse_born_part(text.substr(dots + 2));
    if (!last)
        return last.cause();
    if (last.value().last < first.value().first)
        return backwards(text);
    return day_range{first.value().first, last.value().last};
}

result<day_range> parse_age(std::string_view text, const civil_date& as_of)
{
    const auto dots = text.find("..");
    const std::string_view low = text.substr(0, dots);
    const std::string_view high = dots == std::string_view::npos ? low : text.substr(dots + 2);
    if (!digits(low) || !digits(high) || low.size() > 3 || high.size() > 3)
        return said([&](language l) {
            return say(l, "not an age or a range of ages (30, 18..65): {text}", {{"text", quoted(text)}});
        });
    const int min_age = number_of(low);
    const int max_age = number_of(high);
    if (max_age < min_age)
        return backwards(text);
    // Age at least MIN: born on or before the as-of day MIN years back. Age at most MAX: born after the
    // as-of day MAX + 1 years back. A 29 February as-of day falls back to 28 February in a common year.
    const std::int64_t last = last_on_or_before(as_of.year - min_age, as_of.month, as_of.day);
    const std::int64_t first = last_on_or_before(as_of.year - max_age - 1, as_of.month, as_of.day) + 1;
    return day_range{first, last};
}

} // namespace velunor::idnumber
