// Checking one identity number: every reason it fails, and the fields it carries.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "dates.hpp"
#include "kinds.hpp"
#include "language.hpp"
#include "nationality.hpp"
#include "regions.hpp"

namespace velunor::idnumber {

// Reasons a number is not valid, as bits; their codes are stable.
enum reason : std::uint16_t {
    reason_length = 1,              // neither 18 nor 15 characters
    reason_character = 2,           // a character that is not a digit (or X last)
    reason_date = 4,                // not a calendar date
    reason_future = 8,              // born after the as-of date
    reason_region = 16,             // the region does not hold under the region rule
    reason_check_character = 32,    // the check character is not the right one
    reason_early = 64,              // born before the earliest birth date
    reason_unissued_region = 128,   // 710000, a province that no number carries
    reason_nationality = 256,       // a foreigner's nationality code that ISO 3166-1 does not have
    reason_china_nationality = 512, // China (156, CHN) as a foreigner's nationality
    reason_unverifiable = 1024      // a 2017 foreigner's number: its twelve digits follow no published layout
};
inline constexpr std::array<reason, 11> all_reasons{
    reason_length,      reason_character,         reason_date,        reason_future,
    reason_region,      reason_check_character,   reason_early,       reason_unissued_region,
    reason_nationality, reason_china_nationality, reason_unverifiable};
std::string_view reason_code(reason r);

// The reason check gives a near miss of the fault (a `period` one is out of the region rule: `region`).
reason reason_of(fault f);

// The province code of GB/T 2260 that no number carries (Taiwan's residents hold permits of 830000).
inline constexpr std::uint32_t unissued_province = 710000;

// Notes on how a valid reading was reached.
enum note : std::uint8_t {
    note_lowercase_x = 1,  // a lowercase x read as X
    note_fifteen_digit = 2 // the 1989 layout, born 19YY, given its 18-character form
};
inline constexpr std::array<note, 2> all_notes{note_lowercase_x, note_fifteen_digit};
std::string_view note_code(note n);

enum class region_rule {
    strict, // a finest code in use at some time from the birth year to the as-of date
    known,  // any code of the history or of the 2009 list
    off
};

struct check_options {
    civil_date as_of;
    region_rule regions = region_rule::strict;
    bool compact = false; // check the input compacted (compact.hpp): as typed or pasted, "110105 1949-1231 002X"
    language lang = language::english; // of the reasons' messages
};

// Laid out to fill 64 bytes: a larger result costs the summary's count a block copy per number.
struct check_result {
    std::uint16_t reasons = 0;
    std::uint8_t notes = 0;
    bool has_number = false; // `number` holds the 18-character form
    std::array<char, 18> number{};
    char right_check = 0;          // the right check character, 0 when the body is not all digits
    bool has_code = false;         // the first six characters are digits
    std::uint32_t code = 0;        // those six digits
    bool has_year = false;         // the year's digits are digits
    bool has_date = false;         // the date is a calendar date
    std::uint16_t nation_slot = 0; // a foreigner's nationality: 1 + its index in the table, 0 for none
    civil_date birth;
    bool has_sequence = false;
    kind number_kind = kind::none;
    int sequence = 0;
    // The division the number names: a resident's code, or the province of the office that took a foreigner's
    // application (2023 edition); none for a permit, whose region place_of names.
    const table::code_entry* entry = nullptr;

    bool valid() const { return reasons == 0; }
    bool male() const { return sequence % 2 == 1; }
    const nationality* nation() const { return nation_slot ? &table::nationalities[nation_slot - 1] : nullptr; }
    // A foreigner's number of 2023: the code of the accepting office's province (440000 for 944...).
    std::uint32_t office_code() const { return code / 1000 % 100 * 10000; }
};
static_assert(sizeof(check_result) <= 64);

// With options.compact, the input compacted is checked: its number, reasons and messages are the compacted
// text's, and only the caller's row keeps the input as it came. A near miss of the wrong length (a character
// short or long of a layout: 17 or 19 characters of the 18-character one, 14 or 16 of the 15-character one,
// its first six characters the layout's) has `length` alone and what its ASCII characters still read: its
// kind, code and place, birth date, sequence, nationality; never a number or a check character.
check_result check_number(std::string_view input, const check_options& options, const registry& regions);

// The place a checked number names: its division for the holder's birth year (the as-of year when the number
// has none), a permit's region, or a foreigner's accepting province; empty when it names none.
division named_place(const check_result& r, const check_options& options, const registry& regions);

// The counts of a summary: numbers, valid ones, and invalid ones by reason (in the order of all_reasons).
struct tally {
    std::uint64_t total = 0, valid = 0;
    std::array<std::uint64_t, all_reasons.size()> by_reason{};

    void add(const check_result& r)
    {
        ++total;
        if (r.reasons == 0) {
            ++valid;
            return;
        }
        for (std::size_t i = 0; i < all_reasons.size(); ++i)
            by_reason[i] += (r.reasons & all_reasons[i]) != 0;
    }
    void merge(const tally& other)
    {
        total += other.total;
        valid += other.valid;
        for (std::size_t i = 0; i < by_reason.size(); ++i)
            by_reason[i] += other.by_reason[i];
    }
};

// Checks every line of a block of text (LF or CR LF line ends, blank lines skipped; the last line may lack
// its line break) and counts the outcomes.
void tally_lines(std::string_view block, const check_options& options, const registry& regions, tally& counts);

// The plain message of one reason the number failed ("wrong check character: 3, the right one is X"), of the
// input as the options check it (compacted with options.compact), in options.lang.
std::string reason_message(reason r, std::string_view input, const check_result& result, const check_options& options);
// The length reason's message for a text of that many characters (a line too long to keep names its count).
std::string length_message(language l, std::uint64_t characters);
// A reason's name in a language, as a summary writes it: its code in English ("check_character"), 校验码错误.
std::string_view reason_name(reason r, language l);

} // namespace velunor::idnumber
