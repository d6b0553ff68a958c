// The parts of check's rows that many rows share, and a place and the words of the text form.
#include "check_pieces.hpp"

#include "layout.hpp"

namespace velunor::cli {

using namespace velunor::idnumber;

namespace {

// "; nationality 392 JPN 日本 Japan"
void put_nationality(writer& out, const check_result& r, language l)
{
    char numeric[3];
    // The result must have a nation, as it is dereferenced untested; put_place_text comes here for
    // a foreign_2023 number only.
    const nationality& n = *r.nation();
    put_digits(numeric, n.numeric, 3);
    // put_digits fills the three bytes with no terminating zero to rely on, so the length is
    // given.
    std::string named(numeric, 3);
    named.append(" ").append(n.alpha_3).append(" ").append(n.chinese).append(" ").append(n.english);
    out.put(say(l, "; nationality {nationality}", {{"nationality", named}}));
}

// The code a row's place shows: a foreigner's number names its accepting province's.
std::uint32_t place_code(const check_result& r)
{
    return r.number_kind == kind::foreign_2023 ? r.office_code() : r.code;
}

// The cells of `range` as a part of a row, into `out`.
void put_part(row_writer& rows, writer& out, const check_row& row, field_range range)
{
    row_out part(rows, out, range.begin(), 0);
    // The index is the field's own number in the whole row, not one counted from the part's start,
    // so the cells match check_field's order.
    for (std::size_t i = range.begin(); i < range.end(); ++i)
        part.put(row.at(i));
    part.end_part();
}

} // namespace

// Cuts the pattern at its known slots. "; born {date}, age {age}" with names date and age becomes
// the pieces "; born " with slot 0, ", age " with slot 1 and an empty tail with slot -1. The
// pieces are views into the pattern, which must outlive the template; the names are needed only
// during this call.
row_template::row_template(std::string_view pattern, std::initializer_list<std::string_view> names)
{
    std::size_t literal = 0;
    for (std::size_t at = pattern.find('{'); at != std::string_view::npos; at = pattern.find('{', at + 1)) {
        const std::size_t close = pattern.find('}', at);
        // A brace with no close ends the search, and the text from `literal` on, brace included,
        // goes into the tail piece.
        if (close == std::string_view::npos)
            break;
        const std::string_view name = pattern.substr(at + 1, close - at - 1);
        int slot = 0;
        // The slot is the name's place in the list; running through without a match leaves it
        // equal to the list's size.
        for (std::string_view each : names) {
            if (each == name)
                break;
            ++slot;
        }
        // `literal` has not moved, so the unknown slot's text joins the next piece. The search
        // goes on just after this brace, so in "{a{date}" the inner {date} is still found.
        if (slot == static_cast<int>(names.size()))
            continue; // no slot of this template: its text stays
        pieces_.push_back({pattern.substr(literal, at - literal), slot});
        literal = close + 1;
        at = close;
    }
    // The tail is pushed even when empty, and a pattern with no slots is this one piece.
    pieces_.push_back({pattern.substr(literal), -1});
}

// A slot's number comes from the name list given here, not from its position in the translated
// pattern. A language may thus put {age} before {date}, and the caller's slot 0 is still the date;
// changing the order of a list means changing the callers that write its values.
text_words::text_words(language l)
    : lang(l), valid(translate(l, ": valid {kind}"), {"kind"}), as(translate(l, " as {number}"), {"number"}),
      place(translate(l, "; {place}"), {"place"}), accepted(translate(l, "; accepted in {place}"), {"place"}),
      born(translate(l, "; born {date}, age {age}"), {"date", "age"}), sex(translate(l, "; {sex}"), {"sex"}),
      sequence(translate(l, "; sequence {sequence}"), {"sequence"}),
      lowercase_x(translate(l, "; lowercase x read as X")),
      invalid_kind(translate(l, ": invalid {kind}: {reasons}"), {"kind", "reasons"}),
      invalid(translate(l, ": invalid: {reasons}"), {"reasons"}), reasons_between(translate(l, "list", "; ")),
      file_named(translate(l, "; a file of that name exists: use --input {name} to check its lines"), {"name"}),
      line(translate(l, "; line {line}"), {"line"}), male_(translate(l, "sex", "male")),
      female_(translate(l, "sex", "female"))
{}

std::string_view text_words::kind_name(kind k) const
{
    // The kind's code in English, as the rows' kind field; its Chinese name in Chinese.
    return lang == language::chinese ? kind_chinese(k) : kind_code(k);
}

void put_place_text(writer& out, const check_result& r, const division& d, language l)
{
    char digits[6];
    put_digits(digits, place_code(r), 6);
    out.put(std::string_view(digits, 6));
    // Empty names are left out together with their space, so a code with only a province and a
    // county has one space between the two.
    for (std::string_view name : {d.province, d.prefecture, d.county})
        if (!name.empty()) {
            out.put(' ');
            out.put(name);
        }
    // A permit's region by its English name beside the Chinese one, which a Chinese row needs no gloss of.
    if (const permit_place place = place_of(r.number_kind); place.code != 0 && l == language::english) {
        out.put(" (");
        out.put(place.english);
        out.put(')');
    }
    if (r.number_kind == kind::foreign_2023)
        put_nationality(out, r, l);
    // An `until` of 0 adds nothing. With 2010 and no successors the row gets " (out of use from
    // 2010)" in English.
    if (d.until != 0) {
        const std::string year = std::to_string(d.until);
        out.put(d.successors.empty() ? say(l, " (out of use from {year})", {{"year", year}})
                                     : say(l, " (out of use from {year}, then {successors})",
                                           {{"year", year}, {"successors", d.successors}}));
    }
}

row_pieces::row_pieces(format f, std::vector<std::string_view> fields, const check_options& options,
                       const registry& regions)
{
    writer out; // in memory
    row_writer rows(out, f, std::move(fields), false);
    // Positions are kept while writing, not views, since the text is still growing; views are cut
    // once it is in bytes_. They are 32-bit, so all the pieces together must stay below 4 GiB.
    const auto at = [&] { return static_cast<std::uint32_t>(out.text().size()); };
    // Each code's place (or its address) as a resident's number names it, the same whatever the birth year.
    const auto put_places = [&](starts& s, auto&& put) {
        // One more start than there are codes: piece() takes the i-th length as s[i + 1] - s[i],
        // so the last piece needs a closing position.
        s.reserve(table::code_count + 1);
        for (std::size_t i = 0; i < table::code_count; ++i) {
            s.push_back(at());
            const table::code_entry& entry = table::codes[i];
            // The start is already pushed and nothing is written, so this piece has length 0.
            // place() then returns an empty view, which tells the caller to work the place out;
            // skipping the push instead would shift the pieces of the codes after it.
            if (entry.record_count > 1)
                continue;
            check_result r;
            r.has_code = true;
            r.code = entry.code;
            r.number_kind = kind::resident;
            r.entry = &entry;
            put(r, named_place(r, options, regions));
        }
        s.push_back(at());
    };
    // The text form has pieces for places only. The other lists stay empty, which address(),
    // sequence() and check_character() test before they index.
    if (f == format::text) {
        put_places(places_, [&](const check_result& r, const division& d) { put_place_text(out, r, d, options.lang); });
        bytes_ = out.text();
        return;
    }
    put_places(places_, [&](const check_result& r, const division& d) {
        put_part(rows, out, check_row({}, r, options, d), place_fields);
    });
    put_places(addresses_, [&](const check_result& r, const division& d) {
        put_part(rows, out, check_row({}, r, options, d), address_fields);
    });
    // Sequence s is at index s, from 0 to 999, as sequence() looks it up by the number itself.
    for (int sequence = 0; sequence < 1000; ++sequence) {
        sequences_.push_back(at());
        check_result r;
        r.has_sequence = true;
        r.sequence = sequence;
        put_part(rows, out, check_row({}, r, options, no_place), sequence_fields);
    }
    sequences_.push_back(at());
    // The order is the index check_character() computes: a digit's value, then 10 for X.
    for (const char c : std::string_view("0123456789X")) {
        check_characters_.push_back(at());
        check_result r;
        r.right_check = c;
        put_part(rows, out, check_row({}, r, options, no_place), check_character_fields);
    }
    check_characters_.push_back(at());
    const std::uint32_t verdict_start = at();
    check_result valid;
    valid.number_kind = kind::resident;
    put_part(rows, out, check_row({}, valid, options, no_place), verdict_fields);
    // The nationality cells must stay the last thing written, as their view runs from here to the
    // end of the bytes.
    const std::uint32_t nationality_start = at();
    put_part(rows, out, check_row({}, check_result{}, options, no_place), nationality_fields);
    // The bytes are copied into the member before the two views are cut, so that they point into
    // storage that lasts beyond this constructor's local writer.
    bytes_ = out.text();
    valid_resident_ = std::string_view(bytes_).substr(verdict_start, nationality_start - verdict_start);
    no_nationality_ = std::string_view(bytes_).substr(nationality_start);
}

} // namespace velunor::cli
