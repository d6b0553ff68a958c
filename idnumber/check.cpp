// Checking one identity number: layout, characters, date, region rule and check character, with no allocation.
#include "check.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "compact.hpp"
#include "layout.hpp"

namespace velunor::idnumber {

std::string_view reason_code(reason r)
{
    switch (r) {
    case reason_length:
        return "length";
    case reason_character:
        return "character";
    case reason_date:
        return "date";
    case reason_future:
        return "future";
    case reason_region:
        return "region";
    case reason_check_character:
        return "check_character";
    case reason_early:
        return "early";
    case reason_unissued_region:
        return "unissued_region";
    case reason_nationality:
        return "nationality";
    case reason_china_nationality:
        return "china_nationality";
    case reason_unverifiable:
        return "unverifiable";
    }
    return {};
}

reason reason_of(fault f)
{
    switch (f) {
    case fault::check:
        return reason_check_character;
    case fault::date:
        return reason_date;
    case fault::future:
        return reason_future;
    case fault::early:
        return reason_early;
    case fault::region:
    case fault::period:
        return reason_region;
    case fault::length:
        return reason_length;
    case fault::character:
        return reason_character;
    case fault::nationality:
        return reason_nationality;
    case fault::china:
        break;
    }
    return reason_china_nationality;
}

std::string_view note_code(note n)
{
    switch (n) {
    case note_lowercase_x:
        return "lowercase_x";
    case note_fifteen_digit:
        return "fifteen_digit";
    }
    return {};
}

namespace {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so the three bytes E4 BD 9C
// count as one character. Nothing is validated: a stray continuation byte counts as none.
std::size_t characters_of(std::string_view input)
{
    std::size_t characters = 0;
    for (char c : input)
        characters += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    return characters;
}

bool has_non_ascii(std::string_view input)
{
    for (char c : input)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

// The one reason of a text of no number's length, or of a number's bytes that are not all ASCII, by its length
// in characters.
reason reason_of_characters(std::size_t characters)
{
    return characters == 18 || characters == 15 ? reason_character : reason_length;
}

bool is_capital(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool all_digits(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c - '0') > 9)
            return false;
    return true;
}

// A text of no number's length, or of a number's bytes that are not all ASCII: its length in characters picks
// the reason. A wrong length one character short or long of a layout (17 or 19 characters of the 18-character
// one, 14 or 16 of the 15-character one) whose first six characters read as the layout's is a near miss, and
// says what it still can: the layout's check reads its ASCII characters, up to the layout's last one before the
// check character, and its fields are kept; the reason stays `length` alone.
[[gnu::noinline]] check_result by_characters(std::string_view input, const check_options& options,
                                             const registry& regions)
{
    check_result out;
    const std::size_t characters = characters_of(input);
    out.reasons = reason_of_characters(characters);
    if (out.reasons == reason_character)
        return out;
    const std::size_t size = characters == 17 || characters == 19 ? 18 : characters == 14 || characters == 16 ? 15 : 0;
    if (size == 0)
        return out;
    const std::size_t body = size == 18 ? 17 : 15;
    std::size_t read = 0;
    while (read < input.size() && read < body && static_cast<unsigned char>(input[read]) < 0x80)
        ++read;
    if (read < 6)
        return out;
    const std::string_view lead = input.substr(0, 6);
    const bool foreign_2017 = size == 15 && is_capital(lead[0]) && is_capital(lead[1]) && is_capital(lead[2]);
    if (!all_digits(foreign_2017 ? lead.substr(3) : lead))
        return out;
    // What the text lacks of the layout reads as no digit, and so as no field; all ASCII, so that its check does
    // not come back here.
    char text[18];
    std::memset(text, '?', sizeof text);
    std::memcpy(text, input.data(), read);
    check_options as_given = options;
    as_given.compact = false;
    out = check_number(std::string_view(text, size), as_given, regions);
    out.reasons = reason_length;
    out.notes = 0;
    out.has_number = false;
    out.number = {};
    out.right_check = 0;
    return out;
}

// The 2017 edition of a foreigner's number: three capitals (ISO 3166-1 alpha-3), then twelve digits whose
// meaning is not public, so only their being digits is checked; and since that is not enough to call a
// number valid, it is never valid, but unverifiable.
check_result check_foreign_2017(std::string_view input)
{
    check_result out;
    out.number_kind = kind::foreign_2017;
    out.reasons = reason_unverifiable;
    for (char c : input.substr(3))
        if (static_cast<unsigned char>(c - '0') > 9)
            out.reasons |= reason_character;
    const nationality* nation = find_nationality(input.substr(0, 3));
    out.nation_slot = slot_of(nation);
    if (!nation)
        out.reasons |= reason_nationality;
    else if (nation->numeric == china_numeric)
        out.reasons |= reason_china_nationality;
    return out;
}

} // namespace

// A division found by check_number comes first. Without one, the kind may still name a fixed
// place; a place code of 0 means that it names none, and the division is returned as constructed.
division named_place(const check_result& r, const check_options& options, const registry& regions)
{
    division d;
    if (r.entry) {
        d = regions.describe(*r.entry, r.has_year ? r.birth.year : options.as_of.year, options.as_of.year);
    } else if (const permit_place place = place_of(r.number_kind); place.code != 0) {
        d.code = place.code;
        d.province = place.chinese;
    }
    return d;
}

namespace {

// The checks themselves, of the text as given; inlined into the plain path, the summary's hot loop.
[[gnu::always_inline]] inline check_result check_text(std::string_view input, const check_options& options,
                                                      const registry& regions)
{
    check_result out;
    const bool fifteen = input.size() == 15;
    if (input.size() != 18 && !fifteen)
        return by_characters(input, options, regions);
    if (fifteen && is_capital(input[0]) && is_capital(input[1]) && is_capital(input[2]) && !has_non_ascii(input))
        return check_foreign_2017(input);
    // The 18-character reading: a 15-character number gets "19" before its year and its check character.
    char* n = out.number.data();
    if (fifteen) {
        out.notes |= note_fifteen_digit;
        std::memcpy(n, input.data(), 6);
        n[6] = '1';
        n[7] = '9';
        std::memcpy(n + 8, input.data() + 6, 9);
    } else {
        std::memcpy(n, input.data(), 18);
        if (n[17] == 'x') {
            n[17] = 'X';
            out.notes |= note_lowercase_x;
        }
    }

    // The body is read where it stands (the input, or the 15-character number's 18-character reading):
    // reading back the copy just written would wait on its stores.
    const char* const d = fifteen ? n : input.data();

    // Whether any body character is no digit, and the weighted sum; which positions are no digits is looked
    // at only when one is.
    unsigned any_bad = 0;
    unsigned sum = 0;
#if defined(__SSE2__)
    {
        // Sixteen characters at once: digit values, a digit test, and the weights by pairwise multiply-add.
        const __m128i digits = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d)), _mm_set1_epi8('0'));
        const __m128i clamped = _mm_min_epu8(digits, _mm_set1_epi8(9));
        any_bad = _mm_movemask_epi8(_mm_cmpeq_epi8(clamped, digits)) != 0xffff;
        const __m128i zero = _mm_setzero_si128();
        const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi8(clamped, zero), _mm_setr_epi16(7, 9, 10, 5, 8, 4, 2, 1));
        const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi8(clamped, zero), _mm_setr_epi16(6, 3, 7, 9, 10, 5, 8, 4));
        __m128i total = _mm_add_epi32(low, high);
        total = _mm_add_epi32(total, _mm_shuffle_epi32(total, _MM_SHUFFLE(1, 0, 3, 2)));
        total = _mm_add_epi32(total, _mm_shuffle_epi32(total, _MM_SHUFFLE(2, 3, 0, 1)));
        const unsigned last = static_cast<unsigned char>(d[16]) - unsigned{'0'};
        any_bad |= last > 9 ? 1u : 0u;
        sum = static_cast<unsigned>(_mm_cvtsi128_si32(total)) + last * 2;
    }
#else
    for (int i = 0; i < 17; ++i) {
        const unsigned digit = static_cast<unsigned char>(d[i]) - unsigned{'0'};
        any_bad |= digit > 9 ? 1u : 0u;
        sum += digit * static_cast<unsigned>(weights[static_cast<std::size_t>(i)]);
    }
#endif
    unsigned bad = 0;
    if (any_bad)
        for (int i = 0; i < 17; ++i)
            bad |= unsigned{static_cast<unsigned char>(d[i] - '0') > 9} << i;
    const auto v = [d](int i) { return static_cast<unsigned>(d[i] - '0'); };
    const bool last_ok = fifteen || n[17] == 'X' || static_cast<unsigned char>(n[17] - '0') < 10;
    if ((bad != 0 || !last_ok) && has_non_ascii(input))
        return by_characters(input, options, regions);
    out.has_code = (bad & 0x3f) == 0;
    out.has_year = (bad & 0x3c0) == 0;
    const bool date_digits = (bad & 0x3fc0) == 0;
    out.has_sequence = (bad & 0x1c000) == 0;
    if (bad != 0 || !last_ok)
        out.reasons |= reason_character;

    if (out.has_code)
        out.code = v(0) * 100000 + v(1) * 10000 + v(2) * 1000 + v(3) * 100 + v(4) * 10 + v(5);
    if (out.has_sequence)
        out.sequence = static_cast<int>(v(14) * 100 + v(15) * 10 + v(16));
    if (out.has_year)
        out.birth.year = static_cast<int>(v(6) * 1000 + v(7) * 100 + v(8) * 10 + v(9));
    if (date_digits) {
        out.birth.month = static_cast<int>(v(10) * 10 + v(11));
        out.birth.day = static_cast<int>(v(12) * 10 + v(13));
        out.has_date = is_calendar_date(out.birth);
        if (!out.has_date)
            out.reasons |= reason_date;
        else if (out.birth > options.as_of)
            out.reasons |= reason_future;
        else if (out.birth < earliest_birth)
            out.reasons |= reason_early;
    }

    if (bad == 0) {
        out.right_check = check_characters[sum % 11];
        if (fifteen)
            n[17] = out.right_check;
        else if (last_ok && n[17] != out.right_check)
            out.reasons |= reason_check_character;
        out.has_number = last_ok;
    }

    out.number_kind = fifteen ? kind::resident_15 : d[0] == '9' ? kind::foreign_2023 : kind::resident;
    if (out.number_kind == kind::foreign_2023) {
        // 9, the province of the office that took the application, the holder's ISO 3166-1 numeric code.
        if ((bad & 0x6) == 0) {
            const std::uint32_t office = (v(1) * 10 + v(2)) * 10000;
            out.entry = office >= 110000 && office <= 650000 ? regions.find(office) : nullptr;
            if (options.regions != region_rule::off && out.entry == nullptr)
                out.reasons |= reason_region;
        }
        if ((bad & 0x38) == 0) {
            const int numeric = static_cast<int>(v(3) * 100 + v(4) * 10 + v(5));
            const nationality* nation = find_nationality(numeric);
            out.nation_slot = slot_of(nation);
            if (!nation)
                out.reasons |= reason_nationality;
            else if (numeric == china_numeric)
                out.reasons |= reason_china_nationality;
        }
        return out;
    }
    if (out.has_code && !fifteen) {
        // A residence permit's address code is fixed, and used whatever the holder's birth year.
        if (const kind permit = permit_of(out.code); permit != kind::none) {
            out.number_kind = permit;
            return out;
        }
    }
    if (out.has_code) {
        // Whatever the region rule, a resident's code begins with 1 to 8: a 15-digit number's 9 is no
        // foreigner's, and a 0 begins no code.
        if (d[0] == '0' || d[0] == '9')
            out.reasons |= reason_region;
        out.entry = regions.find(out.code);
        if (options.regions != region_rule::off && out.code == unissued_province) {
            out.reasons |= reason_unissued_region;
            return out;
        }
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

} // namespace

check_result check_number(std::string_view input, const check_options& options, const registry& regions)
{
    if (!options.compact)
        return check_text(input, options, regions);
    // A number's compact form fits here; a longer text is compacted whole, as bytes that are no UTF-8 count as
    // no character and may leave a length that looks like a number's.
    char room[80];
    const std::size_t size = compact_to(input, room, sizeof room);
    if (size > sizeof room)
        return check_text(compact(input), options, regions);
    return check_text(std::string_view(room, size), options, regions);
}

} // namespace velunor::idnumber

namespace velunor::idnumber {

namespace {

// Whether the first 18 characters hold a line break; a fixed count the compiler turns into vector code.
bool has_newline_18(const char* p)
{
    bool found = false;
    for (int i = 0; i < 18; ++i)
        found |= p[i] == '\n';
    return found;
}

} // namespace

void tally_lines(std::string_view block, const check_options& options, const registry& regions, tally& counts)
{
    const char* p = block.data();
    const char* const stop = p + block.size();
    while (p < stop) {
        // Most lines are one 18-character number: look there before searching.
        const char* newline = stop - p > 18 && p[18] == '\n' && !has_newline_18(p)
                                  ? p + 18
                                  : static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(stop - p)));
        if (!newline)
            newline = stop;
        const char* line_end = newline > p && newline[-1] == '\r' ? newline - 1 : newline;
        const std::string_view line(p, static_cast<std::size_t>(line_end - p));
        if (line.size() == 18 || line.size() == 15 || options.compact) {
            counts.add(check_number(line, options, regions));
        } else if (!line.empty()) {
            // Its one reason is all a count needs; what a near miss still says is for its row.
            check_result r;
            r.reasons = reason_of_characters(characters_of(line));
            counts.add(r);
        }
        p = newline + 1;
    }
}

namespace {

// The nationality as the number writes it: three capitals (2017 edition) or three digits (2023 edition).
std::string_view nationality_digits(std::string_view input, const check_result& result)
{
    return result.number_kind == kind::foreign_2017 ? input.substr(0, 3) : input.substr(3, 3);
}

} // namespace

std::string reason_message(reason r, std::string_view input, const check_result& result, const check_options& options)
{
    std::string compacted;
    if (options.compact) { // the text that was checked
        compacted = compact(input);
        input = compacted;
    }
    const language l = options.lang;
    char as_of[10];
    format_iso_date(options.as_of, as_of);
    const std::string_view as_of_text(as_of, 10);
    switch (r) {
    case reason_length:
        return length_message(l, characters_of(input));
    case reason_character:
        if (result.number_kind == kind::foreign_2017)
            return say(l, "a character that is not a digit after the nationality");
        return characters_of(input) == 15 ? say(l, "a character that is not a digit")
                                          : say(l, "a character that is not a digit (or X last)");
    case reason_date: {
        char date[10];
        format_iso_date(result.birth, date);
        return say(l, "not a calendar date: {date}", {{"date", std::string_view(date, 10)}});
    }
    case reason_future:
        return say(l, "born after the as-of date {as_of}", {{"as_of", as_of_text}});
    case reason_region: {
        if (result.number_kind == kind::foreign_2023)
            return say(l, "province {province} of the accepting office is no province",
                       {{"province", input.substr(1, 2)}});
        const std::string_view code(result.number.data(), 6);
        if (code[0] == '0' || code[0] == '9')
            return say(l, "region {code} is no resident's code: those begin with 1 to 8", {{"code", code}});
        if (options.regions == region_rule::known)
            return say(l, "region {code} is no code of the history or of the 2009 list", {{"code", code}});
        const std::string from =
            std::to_string(result.has_year ? std::min(result.birth.year, options.as_of.year) : table::first_year);
        const std::string to = std::to_string(options.as_of.year);
        return say(l, "region {code} is no code a number carries from {from} to {to}",
                   {{"code", code}, {"from", from}, {"to", to}});
    }
    case reason_check_character:
        return say(
            l, "wrong check character: {given}, the right one is {right}",
            {{"given", std::string_view(&result.number[17], 1)}, {"right", std::string_view(&result.right_check, 1)}});
    case reason_early: {
        char earliest[10];
        format_iso_date(earliest_birth, earliest);
        return say(l, "born before {earliest}, the earliest birth date",
                   {{"earliest", std::string_view(earliest, 10)}});
    }
    case reason_unissued_region:
        return say(l, "region {code} is a province that no number carries",
                   {{"code", std::string_view(result.number.data(), 6)}});
    case reason_nationality:
        return say(l, "nationality {code} is no ISO 3166-1 code", {{"code", nationality_digits(input, result)}});
    case reason_china_nationality:
        return say(l, "nationality {code} is China, no foreigner's", {{"code", nationality_digits(input, result)}});
    case reason_unverifiable:
        return say(l, "a foreigner's number of 2017: its twelve digits follow no published layout, so they cannot be "
                      "checked");
    }
    return {};
}

std::string length_message(language l, std::uint64_t characters)
{
    return say(l, "wrong length: {characters} characters, not 18 or 15", {{"characters", std::to_string(characters)}});
}

std::string_view reason_name(reason r, language l)
{
    // The English names are the codes, as a summary has always written them.
    switch (r) {
    case reason_length:
        return translate(l, "reason", "length");
    case reason_character:
        return translate(l, "reason", "character");
    case reason_date:
        return translate(l, "reason", "date");
    case reason_future:
        return translate(l, "reason", "future");
    case reason_region:
        return translate(l, "reason", "region");
    case reason_check_character:
        return translate(l, "reason", "check_character");
    case reason_early:
        return translate(l, "reason", "early");
    case reason_unissued_region:
        return translate(l, "reason", "unissued_region");
    case reason_nationality:
        return translate(l, "reason", "nationality");
    case reason_china_nationality:
        return translate(l, "reason", "china_nationality");
    case reason_unverifiable:
        return translate(l, "reason", "unverifiable");
    }
    return {};
}

} // namespace velunor::idnumber
