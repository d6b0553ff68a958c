// The parts of check's rows that many rows share, made once for a run, and a place and the words of the text form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "output.hpp"
#include "rows.hpp"

namespace velunor::cli {

// The cells of a row from `first` to `last`, both included.
struct field_range {
    idnumber::check_field first, last;
    constexpr std::size_t begin() const { return static_cast<std::size_t>(first); }
    constexpr std::size_t end() const { return static_cast<std::size_t>(last) + 1; }
    constexpr std::size_t size() const { return end() - begin(); }
};

// The parts of a row that many rows share, in the order of the fields: the verdict (valid to notes), the place
// (code to successors), the sex and sequence, the check character, the nationality and the place's address.
inline constexpr field_range verdict_fields{idnumber::check_field::valid, idnumber::check_field::notes};
inline constexpr field_range place_fields{idnumber::check_field::code, idnumber::check_field::successors};
inline constexpr field_range sequence_fields{idnumber::check_field::sex, idnumber::check_field::sequence};
inline constexpr field_range check_character_fields{idnumber::check_field::check_character,
                                                    idnumber::check_field::check_character};
inline constexpr field_range nationality_fields{idnumber::check_field::nationality,
                                                idnumber::check_field::nationality_en};
inline constexpr field_range address_fields{idnumber::check_field::address, idnumber::check_field::address};
static_assert(verdict_fields.end() <= place_fields.begin() && place_fields.end() <= sequence_fields.begin() &&
              sequence_fields.end() <= check_character_fields.begin() &&
              check_character_fields.end() <= nationality_fields.begin() &&
              nationality_fields.end() <= address_fields.begin() &&
              address_fields.end() <= idnumber::check_table_fields);

// The place of a row whose place's cells are a piece, or of one that names none.
inline const idnumber::division no_place{};

// A part of a row: its fields, and the bytes that many rows share when they were made for the row (else empty,
// and its cells are the row's own).
struct shared_part {
    field_range fields;
    std::string_view bytes;
};

// Calls `own(i)` for each field of a checked number's table, in order, but `shared(part)` in place of the
// fields of each part with bytes; `parts` are in the order of their fields.
template <class Own, class Shared>
void for_each_field(std::span<const shared_part> parts, Own&& own, Shared&& shared)
{
    std::size_t i = 0;
    for (const shared_part& p : parts) {
        if (p.bytes.empty())
            continue;
        for (; i < p.fields.begin(); ++i)
            own(i);
        shared(p);
        i = p.fields.end();
    }
    for (; i < idnumber::check_table_fields; ++i)
        own(i);
}

// A template of the catalog read once for many rows: its literal pieces, each followed by the slot it names,
// which the caller writes, so that a row is written with no message made.
class row_template {
public:
    // `pattern` (a view into the catalog or a literal) has slots among `names`.
    row_template(std::string_view pattern, std::initializer_list<std::string_view> names);
    // The template, `slot(i)` writing the value of names[i] where it stands.
    template <class Slot>
    void put(writer& out, Slot&& slot) const
    {
        for (const piece& p : pieces_) {
            out.put(p.literal);
            if (p.slot >= 0)
                slot(p.slot);
        }
    }

private:
    struct piece {
        std::string_view literal;
        int slot; // -1 for none
    };
    std::vector<piece> pieces_;
};

// The words of check's text rows in one language, looked up once for a run: "11010519491231002X: valid
// resident; 110105 北京市 朝阳区; born 1949-12-31, age 76; female; sequence 002", or in Chinese
// "11010519491231002X：有效 居民身份证；110105 北京市 朝阳区；出生 1949-12-31，76 岁；女；顺序码 002".
struct text_words {
    explicit text_words(idnumber::language l);
    std::string_view kind_name(idnumber::kind k) const;
    std::string_view sex_name(bool male) const { return male ? male_ : female_; }

    idnumber::language lang;
    row_template valid;    // {kind}
    row_template as;       // {number}: a 15-digit number's 18-character form
    row_template place;    // {place}
    row_template accepted; // {place}: a foreigner's accepting province
    row_template born;     // {date} {age}
    row_template sex;      // {sex}
    row_template sequence; // {sequence}
    std::string_view lowercase_x;
    row_template invalid_kind; // {kind} {reasons}
    row_template invalid;      // {reasons}
    std::string_view reasons_between;
    row_template file_named; // {name}
    row_template line;       // {line}: the input line's number, with --lines

private:
    std::string_view male_, female_;
};

// A text row's place, after "; " (or "; accepted in " for a foreigner): the code and names, a permit's region,
// a foreigner's nationality, and when the code went out of use, in the language's words.
void put_place_text(writer& out, const idnumber::check_result& r, const idnumber::division& d, idnumber::language l);

// Parts of rows that many rows share, as the output's format writes them, made once: the place of a resident's
// number for each code whose place is the same whatever the holder's birth year (all codes but the few with
// several records); the verdict of a valid resident's number and the nationality of one without; and the
// sex and sequence of each sequence code, and each check character. A row copies them instead of looking up
// and writing its names and cells, which took half of a row's time.
class row_pieces {
public:
    row_pieces(format f, std::vector<std::string_view> fields, const idnumber::check_options& options,
               const idnumber::registry& regions);

    // The verdict cells of a valid resident's number with no notes; the nationality cells of one without.
    std::string_view valid_resident() const { return valid_resident_; }
    std::string_view no_nationality() const { return no_nationality_; }

    // The place's piece for a checked number, or empty when its place must be worked out.
    std::string_view place(const idnumber::check_result& r) const
    {
        if (!r.entry || r.number_kind != idnumber::kind::resident)
            return {};
        return piece(places_, static_cast<std::size_t>(r.entry - idnumber::table::codes));
    }
    // The address's piece of a row whose place is a piece (a row whose place is worked out has its own).
    std::string_view address(const idnumber::check_result& r) const
    {
        if (addresses_.empty() || place(r).empty())
            return {};
        return piece(addresses_, static_cast<std::size_t>(r.entry - idnumber::table::codes));
    }
    // The sex and sequence cells of a number with a sequence code, and its check character's cell; else empty.
    std::string_view sequence(const idnumber::check_result& r) const
    {
        return r.has_sequence && !sequences_.empty() ? piece(sequences_, static_cast<std::size_t>(r.sequence))
                                                     : std::string_view{};
    }
    std::string_view check_character(const idnumber::check_result& r) const
    {
        if (r.right_check == 0 || check_characters_.empty())
            return {};
        return piece(check_characters_, r.right_check == 'X' ? 10 : static_cast<std::size_t>(r.right_check - '0'));
    }

private:
    // The pieces of one kind: where the i-th begins in the bytes, and where the last ends.
    using starts = std::vector<std::uint32_t>;
    std::string_view piece(const starts& s, std::size_t i) const
    {
        return std::string_view(bytes_).substr(s[i], s[i + 1] - s[i]);
    }

    std::string bytes_;
    starts places_, addresses_, sequences_, check_characters_;
    std::string_view valid_resident_, no_nationality_;
};

} // namespace velunor::cli
