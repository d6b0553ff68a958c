// Checking one identity number: layout, characters, date, region rule and check character, with no allocation.
#include "check.hpp"

#include "layout.hpp"

namespace velunor::idnumber {

std::string_view reason_code(reason r)
{
    switch (r) {
    case reason_length: return "length";
    case reason_character: return "character";
    case reason_date: return "date";
    case reason_future: return "future";
    case reason_region: return "region";
    case reason_check_character: return "check_character";
    }
    return {};
}

std::string_view note_code(note n)
{
    switch (n) {
    case note_lowercase_x: return "lowercase_x";
    case note_fifteen_digit: return "fifteen_digit";
    }
    return {};
}

namespace {

bool all_digits(const char* p, std::size_t n)
{
    bool ok = true;
    for (std::size_t i = 0; i < n; ++i)
        ok &= static_cast<unsigned char>(p[i] - '0') < 10;
    return ok;
}

int value_of(const char* p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (p[i] - '0');
    return v;
}

} // namespace

check_result check_number(std::string_view input, const check_options& options, const registry& regions)
{
    check_result out;
    const bool fifteen = input.size() == 15;
    if (input.size() != 18 && !fifteen) {
        out.reasons = reason_length;
        return out;
    }
    // The 18-character reading: a 15-character number gets "19" before its year and its check character.
    char* n = out.number.data();
    bool last_ok = true;
    if (fifteen) {
        out.notes |= note_fifteen_digit;
        for (int i = 0; i < 6; ++i)
            n[i] = input[static_cast<std::size_t>(i)];
        n[6] = '1';
        n[7] = '9';
        for (int i = 6; i < 15; ++i)
            n[i + 2] = input[static_cast<std::size_t>(i)];
    } else {
        for (int i = 0; i < 18; ++i)
            n[i] = input[static_cast<std::size_t>(i)];
        if (n[17] == 'x') {
            n[17] = 'X';
            out.notes |= note_lowercase_x;
        }
        last_ok = n[17] == 'X' || static_cast<unsigned char>(n[17] - '0') < 10;
    }

    out.has_code = all_digits(n, 6);
    out.has_year = all_digits(n + 6, 4);
    const bool date_digits = out.has_year && all_digits(n + 10, 4);
    out.has_sequence = all_digits(n + 14, 3);
    const bool body_ok = out.has_code && date_digits && out.has_sequence;
    if (!body_ok || !last_ok)
        out.reasons |= reason_character;

    if (out.has_code)
        out.code = static_cast<std::uint32_t>(value_of(n, 6));
    if (out.has_sequence)
        out.sequence = value_of(n + 14, 3);
    if (out.has_year)
        out.birth.year = value_of(n + 6, 4);
    if (date_digits) {
        out.birth.month = value_of(n + 10, 2);
        out.birth.day = value_of(n + 12, 2);
        out.has_date = is_calendar_date(out.birth);
        if (!out.has_date)
            out.reasons |= reason_date;
        else if (out.birth > options.as_of)
            out.reasons |= reason_future;
    }

    if (body_ok) {
        out.right_check = check_character(n);
        if (fifteen)
            n[17] = out.right_check;
        else if (last_ok && n[17] != out.right_check)
            out.reasons |= reason_check_character;
        out.has_number = last_ok;
    }

    if (out.has_code) {
        out.entry = regions.find(out.code);
        if (options.regions == region_rule::known && out.entry == nullptr)
            out.reasons |= reason_region;
        if (options.regions == region_rule::strict) {
            const int from_year = out.has_year ? out.birth.year : regions.first_year();
            if (out.entry == nullptr ||
                !regions.finest_between(*out.entry, std::min(from_year, options.as_of.year), options.as_of.year))
                out.reasons |= reason_region;
        }
    }
    return out;
}

} // namespace velunor::idnumber

namespace velunor::idnumber {

std::string reason_message(reason r, std::string_view input, const check_result& result, const check_options& options)
{
    char as_of[10];
    format_iso_date(options.as_of, as_of);
    switch (r) {
    case reason_length: {
        std::size_t characters = 0;
        for (char c : input)
            characters += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
        return "wrong length: " + std::to_string(characters) + " characters, not 18 or 15";
    }
    case reason_character:
        return input.size() == 15 ? "a character that is not a digit" : "a character that is not a digit (or X last)";
    case reason_date: {
        char date[10];
        format_iso_date(result.birth, date);
        return "not a calendar date: " + std::string(date, 10);
    }
    case reason_future: return "born after the as-of date " + std::string(as_of, 10);
    case reason_region: {
        const std::string code(result.number.data(), 6);
        if (options.regions == region_rule::known)
            return "region " + code + " is no code of the history or of the 2009 list";
        return "region " + code + " is no code a number carries from " +
               std::to_string(result.has_year ? std::min(result.birth.year, options.as_of.year) : table::first_year) + " to " +
               std::to_string(options.as_of.year);
    }
    case reason_check_character:
        return std::string("wrong check character: ") + result.number[17] + ", the right one is " + result.right_check;
    }
    return {};
}

} // namespace velunor::idnumber
