// The parts of check's rows that many rows share, and a place in the text form.
#include "check_pieces.hpp"

#include "layout.hpp"

namespace velunor::cli {

using namespace velunor::idnumber;

namespace {

// "; nationality 392 JPN 日本 Japan"
void put_nationality(writer& out, const check_result& r)
{
    char numeric[3];
    const nationality& n = *r.nation();
    put_digits(numeric, n.numeric, 3);
    out.put("; nationality ");
    out.put(std::string_view(numeric, 3));
    out.put(' ');
    out.put(n.alpha_3);
    out.put(' ');
    out.put(n.chinese);
    out.put(' ');
    out.put(n.english);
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
    for (std::size_t i = range.begin(); i < range.end(); ++i)
        part.put(row.at(i));
    part.end_part();
}

} // namespace

void put_place_text(writer& out, const check_result& r, const division& d)
{
    char digits[6];
    put_digits(digits, place_code(r), 6);
    out.put(std::string_view(digits, 6));
    for (std::string_view name : {d.province, d.prefecture, d.county})
        if (!name.empty()) {
            out.put(' ');
            out.put(name);
        }
    if (const permit_place place = place_of(r.number_kind); place.code != 0) {
        out.put(" (");
        out.put(place.english);
        out.put(')');
    }
    if (r.number_kind == kind::foreign_2023)
        put_nationality(out, r);
    if (d.until != 0) {
        out.put(" (out of use from ");
        out.put(std::to_string(d.until));
        if (!d.successors.empty()) {
            out.put(", then ");
            out.put(d.successors);
        }
        out.put(')');
    }
}

row_pieces::row_pieces(format f, std::vector<std::string_view> fields, const check_options& options,
                       const registry& regions)
{
    writer out; // in memory
    row_writer rows(out, f, std::move(fields), false);
    const auto at = [&] { return static_cast<std::uint32_t>(out.text().size()); };
    // Each code's place (or its address) as a resident's number names it, the same whatever the birth year.
    const auto put_places = [&](starts& s, auto&& put) {
        s.reserve(table::code_count + 1);
        for (std::size_t i = 0; i < table::code_count; ++i) {
            s.push_back(at());
            const table::code_entry& entry = table::codes[i];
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
    if (f == format::text) {
        put_places(places_, [&](const check_result& r, const division& d) { put_place_text(out, r, d); });
        bytes_ = out.text();
        return;
    }
    put_places(places_, [&](const check_result& r, const division& d) {
        put_part(rows, out, check_row({}, r, options, d), place_fields);
    });
    put_places(addresses_, [&](const check_result& r, const division& d) {
        put_part(rows, out, check_row({}, r, options, d), address_fields);
    });
    for (int sequence = 0; sequence < 1000; ++sequence) {
        sequences_.push_back(at());
        check_result r;
        r.has_sequence = true;
        r.sequence = sequence;
        put_part(rows, out, check_row({}, r, options, no_place), sequence_fields);
    }
    sequences_.push_back(at());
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
    const std::uint32_t nationality_start = at();
    put_part(rows, out, check_row({}, check_result{}, options, no_place), nationality_fields);
    bytes_ = out.text();
    valid_resident_ = std::string_view(bytes_).substr(verdict_start, nationality_start - verdict_start);
    no_nationality_ = std::string_view(bytes_).substr(nationality_start);
}

} // namespace velunor::cli
