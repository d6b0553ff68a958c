// The rows every front end gives (a checked number, a made one, a division): their fields in order, each
// one's type, and each cell's value as text, so that a front end only writes cells in its own form.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "layout.hpp"
#include "make.hpp"
#include "regions.hpp"
#include "words.hpp"

namespace velunor::idnumber {

enum class cell_type : std::uint8_t {
    text,    // the caller's input or a name with any character: quoted or escaped as the form needs
    plain,   // the library's own text (digits, dates, codes): no quote, comma, backslash or control character
    integer, // a whole number; its text is its decimal digits
    boolean, // its text is "true" or "false"
    list     // texts separated by ';', none for the empty text
};

struct field {
    std::string_view name;
    cell_type type;
};

// Room for a whole number's decimal text.
using integer_text = std::array<char, 24>;

// One value of a row: absent (null, an empty CSV cell, None), or its text, which stays valid while the row
// and what it was made from do; an integer's and a boolean's value also as a number.
struct cell {
    cell_type type = cell_type::plain;
    bool present = false;
    std::string_view text;
    std::int64_t number = 0;
};

// A checked number's row. `messages`, the reasons' messages in the order of the reasons, comes last, for the
// front ends that give them beside the fields; the rows of a table end before it (check_table_fields).
enum class check_field : std::uint8_t {
    input,
    number,
    valid,
    kind,
    reasons,
    notes,
    code,
    province,
    prefecture,
    county,
    abolished,
    successors,
    birth_date,
    age,
    sex,
    sequence,
    check_character,
    nationality,
    nationality_alpha_3,
    nationality_zh,
    nationality_en,
    address,
    kind_zh,
    messages
};
inline constexpr std::array<field, 24> check_fields{{
    {"input", cell_type::text},
    {"number", cell_type::plain},
    {"valid", cell_type::boolean},
    {"kind", cell_type::plain},
    {"reasons", cell_type::list},
    {"notes", cell_type::list},
    {"code", cell_type::plain},
    {"province", cell_type::plain},
    {"prefecture", cell_type::plain},
    {"county", cell_type::plain},
    {"abolished", cell_type::integer},
    {"successors", cell_type::list},
    {"birth_date", cell_type::plain},
    {"age", cell_type::integer},
    {"sex", cell_type::plain},
    {"sequence", cell_type::plain},
    {"check_character", cell_type::plain},
    {"nationality", cell_type::plain},
    {"nationality_alpha_3", cell_type::plain},
    {"nationality_zh", cell_type::text},
    {"nationality_en", cell_type::text},
    {"address", cell_type::plain},
    {"kind_zh", cell_type::plain},
    {"messages", cell_type::list},
}};
inline constexpr std::size_t check_table_fields = 23;

// A made number's row: a resident's ends after `sequence` (make_resident_fields), unless the call asked for
// a kind or faults (make_plan::kinds_asked), when the kind's, the nationality's and the fault's follow.
enum class make_field : std::uint8_t {
    number,
    code,
    province,
    prefecture,
    county,
    birth_date,
    sex,
    sequence,
    kind,
    nationality,
    nationality_alpha_3,
    nationality_zh,
    nationality_en,
    fault
};
inline constexpr std::array<field, 14> make_fields{{
    {"number", cell_type::plain},
    {"code", cell_type::plain},
    {"province", cell_type::plain},
    {"prefecture", cell_type::plain},
    {"county", cell_type::plain},
    {"birth_date", cell_type::plain},
    {"sex", cell_type::plain},
    {"sequence", cell_type::plain},
    {"kind", cell_type::plain},
    {"nationality", cell_type::plain},
    {"nationality_alpha_3", cell_type::plain},
    {"nationality_zh", cell_type::text},
    {"nationality_en", cell_type::text},
    {"fault", cell_type::plain},
}};
inline constexpr std::size_t make_resident_fields = 8;

// A division's row.
enum class region_field : std::uint8_t { code, province, prefecture, name, level, from, until, successors };
inline constexpr std::array<field, 8> region_fields{{
    {"code", cell_type::plain},
    {"province", cell_type::plain},
    {"prefecture", cell_type::plain},
    {"name", cell_type::plain},
    {"level", cell_type::plain},
    {"from", cell_type::integer},
    {"until", cell_type::integer},
    {"successors", cell_type::list},
}};

namespace detail {

inline cell absent(cell_type type)
{
    return {type, false, {}, 0};
}
inline cell of(cell_type type, std::string_view text)
{
    return {type, true, text, 0};
}
// A name, absent when empty.
inline cell name_or_absent(cell_type type, std::string_view text)
{
    return text.empty() ? absent(type) : of(type, text);
}
// A whole number, its decimal text written into `room`.
inline cell integer(std::int64_t n, integer_text& room)
{
    const auto end = std::to_chars(room.data(), room.data() + room.size(), n).ptr;
    return {cell_type::integer, true, std::string_view(room.data(), static_cast<std::size_t>(end - room.data())), n};
}
inline cell boolean(bool b)
{
    return {cell_type::boolean, true, b ? "true" : "false", b ? 1 : 0};
}

} // namespace detail

// The cells of one checked number. `place` is the division it names (named_place); a caller that writes the
// place's cells some other way may pass an empty one. Nothing is made before its cell is asked for, and the
// cells are read inline, as a table of many rows asks for twenty a row.
class check_row {
public:
    check_row(std::string_view input, const check_result& r, const check_options& options, const division& place)
        : input_(input), r_(r), as_of_(options.as_of), rule_(options.regions), compact_(options.compact),
          lang_(options.lang), place_(place)
    {}
    check_row(const check_row&) = delete;
    check_row& operator=(const check_row&) = delete;

    cell operator[](check_field f) const;
    cell at(std::size_t i) const { return (*this)[static_cast<check_field>(i)]; }

private:
    // The ';'-separated codes of the reasons or the notes; one alone is its code, with nothing made.
    std::string_view reasons() const;
    std::string_view notes() const;
    std::string_view messages() const;
    std::string_view address() const;

    std::string_view input_;
    const check_result& r_;
    civil_date as_of_;
    region_rule rule_;
    bool compact_;
    language lang_;
    const division& place_;
    // Each cell's own room, so that every text asked for stays as it is while the row does.
    mutable std::string reasons_, notes_, messages_, address_;
    mutable char code_[6], date_[10], sequence_[3], numeric_[3];
    mutable integer_text abolished_, age_;
};

inline cell check_row::operator[](check_field f) const
{
    using namespace detail;
    const cell_type type = check_fields[static_cast<std::size_t>(f)].type;
    const check_result& r = r_;
    switch (f) {
    case check_field::input:
        return of(type, input_);
    case check_field::number:
        return r.has_number ? of(type, std::string_view(r.number.data(), 18)) : absent(type);
    case check_field::valid:
        return boolean(r.valid());
    case check_field::kind:
        return name_or_absent(type, kind_code(r.number_kind));
    case check_field::reasons:
        return of(type, r.reasons == 0 ? std::string_view{} : reasons());
    case check_field::notes:
        return of(type, r.notes == 0 ? std::string_view{} : notes());
    case check_field::code:
        if (!r.has_code)
            return absent(type);
        // A foreigner's number of 2023 names its accepting province's code.
        put_digits(code_, r.number_kind == kind::foreign_2023 ? r.office_code() : r.code, 6);
        return of(type, std::string_view(code_, 6));
    case check_field::province:
        return name_or_absent(type, place_.province);
    case check_field::prefecture:
        return name_or_absent(type, place_.prefecture);
    case check_field::county:
        return name_or_absent(type, place_.county);
    case check_field::abolished:
        return place_.until != 0 ? integer(place_.until, abolished_) : absent(type);
    case check_field::successors:
        return of(type, place_.successors);
    case check_field::birth_date:
        if (!r.has_date)
            return absent(type);
        format_iso_date(r.birth, date_);
        return of(type, std::string_view(date_, 10));
    case check_field::age:
        // No age before birth: a near miss of the wrong length is born after the as-of date with no `future`.
        return r.has_date && !(r.birth > as_of_) ? integer(age_on(r.birth, as_of_), age_) : absent(type);
    case check_field::sex:
        return r.has_sequence ? of(type, sex_name(r.male())) : absent(type);
    case check_field::sequence:
        if (!r.has_sequence)
            return absent(type);
        put_digits(sequence_, static_cast<std::uint32_t>(r.sequence), 3);
        return of(type, std::string_view(sequence_, 3));
    case check_field::check_character:
        return r.right_check != 0 ? of(type, std::string_view(&r.right_check, 1)) : absent(type);
    case check_field::nationality:
        if (const nationality* n = r.nation()) {
            put_digits(numeric_, static_cast<std::uint32_t>(n->numeric), 3);
            return of(type, std::string_view(numeric_, 3));
        }
        return absent(type);
    case check_field::nationality_alpha_3:
        return r.nation() ? of(type, r.nation()->alpha_3) : absent(type);
    case check_field::nationality_zh:
        return r.nation() ? of(type, r.nation()->chinese) : absent(type);
    case check_field::nationality_en:
        return r.nation() ? of(type, r.nation()->english) : absent(type);
    case check_field::address:
        return name_or_absent(type, address());
    case check_field::kind_zh:
        return name_or_absent(type, kind_chinese(r.number_kind));
    case check_field::messages:
        return of(type, messages());
    }
    return absent(type);
}

// The cells of one made number: its parts as written (a near miss's unused code, its day that does not exist),
// a foreigner's number by its accepting province and nationality (a nationality that does not exist: its code).
class made_row {
public:
    made_row(const make_plan& plan, const made& m);
    made_row(const made_row&) = delete;
    made_row& operator=(const made_row&) = delete;

    cell operator[](make_field f) const;
    cell at(std::size_t i) const { return (*this)[static_cast<make_field>(i)]; }

private:
    const make_plan& plan_;
    const made& m_;
    made_details details_;
    char code_[6], date_[10], sequence_[3], numeric_[3];
};

// The cells of one division.
class region_row {
public:
    explicit region_row(const division& d);
    region_row(const region_row&) = delete;
    region_row& operator=(const region_row&) = delete;

    cell operator[](region_field f) const;
    cell at(std::size_t i) const { return (*this)[static_cast<region_field>(i)]; }

private:
    const division& d_;
    char code_[6];
    mutable integer_text from_, until_;
};

// The reason codes of `bits` in the order of all_reasons, ';'-separated; the same of notes.
std::string reason_list(std::uint16_t bits);
std::string note_list(std::uint8_t bits);

} // namespace velunor::idnumber
