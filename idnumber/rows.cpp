// The cells of the rows every front end gives: a checked number's, a made one's, a division's.
#include "rows.hpp"

#include <charconv>

#include "layout.hpp"
#include "words.hpp"

namespace velunor::idnumber {

namespace {

cell absent(cell_type type)
{
    return {type, false, {}, 0};
}

cell of(cell_type type, std::string_view text)
{
    return {type, true, text, 0};
}

// A name, absent when empty.
cell name_or_absent(cell_type type, std::string_view text)
{
    return text.empty() ? absent(type) : of(type, text);
}

// A whole number, its decimal text written into `room`.
cell integer(std::int64_t n, integer_text& room)
{
    const auto end = std::to_chars(room.data(), room.data() + room.size(), n).ptr;
    return {cell_type::integer, true, std::string_view(room.data(), static_cast<std::size_t>(end - room.data())), n};
}

cell boolean(bool b)
{
    return {cell_type::boolean, true, b ? "true" : "false", b ? 1 : 0};
}

cell list(std::string_view items)
{
    return of(cell_type::list, items);
}

// "a;b": the items joined by ';'.
void append_item(std::string& list, std::string_view item)
{
    if (!list.empty())
        list += ';';
    list += item;
}

} // namespace

std::string reason_list(std::uint16_t bits)
{
    std::string out;
    for (reason r : all_reasons)
        if (bits & r)
            append_item(out, reason_code(r));
    return out;
}

std::string note_list(std::uint8_t bits)
{
    std::string out;
    for (note n : all_notes)
        if (bits & n)
            append_item(out, note_code(n));
    return out;
}

check_row::check_row(std::string_view input, const check_result& r, const check_options& options, const division& place)
    : input_(input), r_(r), options_(options), place_(place), reasons_(reason_list(r.reasons)),
      notes_(note_list(r.notes))
{
    // A foreigner's number of 2023 names its accepting province's code.
    put_digits(code_, r.number_kind == kind::foreign_2023 ? r.office_code() : r.code, 6);
    format_iso_date(r.birth, date_);
    put_digits(sequence_, static_cast<std::uint32_t>(r.sequence), 3);
    if (const nationality* n = r.nation())
        put_digits(numeric_, static_cast<std::uint32_t>(n->numeric), 3);
}

cell check_row::operator[](check_field f) const
{
    const cell_type type = check_fields[static_cast<std::size_t>(f)].type;
    const check_result& r = r_;
    const nationality* n = r.nation();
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
        return list(reasons_);
    case check_field::notes:
        return list(notes_);
    case check_field::code:
        return r.has_code ? of(type, std::string_view(code_, 6)) : absent(type);
    case check_field::province:
        return name_or_absent(type, place_.province);
    case check_field::prefecture:
        return name_or_absent(type, place_.prefecture);
    case check_field::county:
        return name_or_absent(type, place_.county);
    case check_field::abolished:
        return place_.until != 0 ? integer(place_.until, abolished_) : absent(type);
    case check_field::successors:
        return list(place_.successors);
    case check_field::birth_date:
        return r.has_date ? of(type, std::string_view(date_, 10)) : absent(type);
    case check_field::age:
        return r.has_date && !(r.reasons & reason_future) ? integer(age_on(r.birth, options_.as_of), age_)
                                                          : absent(type);
    case check_field::sex:
        return r.has_sequence ? of(type, sex_name(r.male())) : absent(type);
    case check_field::sequence:
        return r.has_sequence ? of(type, std::string_view(sequence_, 3)) : absent(type);
    case check_field::check_character:
        return r.right_check != 0 ? of(type, std::string_view(&r.right_check, 1)) : absent(type);
    case check_field::nationality:
        return n ? of(type, std::string_view(numeric_, 3)) : absent(type);
    case check_field::nationality_alpha_3:
        return n ? of(type, n->alpha_3) : absent(type);
    case check_field::nationality_zh:
        return n ? of(type, n->chinese) : absent(type);
    case check_field::nationality_en:
        return n ? of(type, n->english) : absent(type);
    case check_field::messages:
        if (!messages_made_) {
            for (reason each : all_reasons)
                if (r.reasons & each)
                    append_item(messages_, reason_message(each, input_, r, options_));
            messages_made_ = true;
        }
        return list(messages_);
    }
    return absent(type);
}

made_row::made_row(const make_plan& plan, const made& m) : plan_(plan), m_(m), details_(plan.details(m))
{
    put_digits(code_, details_.code, 6);
    format_iso_date(m.parts.birth, date_);
    put_digits(sequence_, static_cast<std::uint32_t>(m.parts.sequence), 3);
    put_digits(numeric_, m.parts.code % 1000, 3);
}

cell made_row::operator[](make_field f) const
{
    const cell_type type = make_fields[static_cast<std::size_t>(f)].type;
    const division& d = details_.place;
    const nationality* n = details_.nation;
    switch (f) {
    case make_field::number:
        return of(type, m_.text());
    case make_field::code:
        return of(type, std::string_view(code_, 6));
    case make_field::province:
        return name_or_absent(type, d.province);
    case make_field::prefecture:
        return name_or_absent(type, d.prefecture);
    case make_field::county:
        return name_or_absent(type, d.county);
    case make_field::birth_date:
        return of(type, std::string_view(date_, 10));
    case make_field::sex:
        return of(type, sex_name(m_.parts.sequence % 2 == 1));
    case make_field::sequence:
        return of(type, std::string_view(sequence_, 3));
    case make_field::kind:
        return of(type, kind_code(plan_.number_kind()));
    case make_field::nationality:
        return details_.foreign ? of(type, std::string_view(numeric_, 3)) : absent(type);
    case make_field::nationality_alpha_3:
        return n ? of(type, n->alpha_3) : absent(type);
    case make_field::nationality_zh:
        return n ? of(type, n->chinese) : absent(type);
    case make_field::nationality_en:
        return n ? of(type, n->english) : absent(type);
    case make_field::fault:
        return m_.fault_carried ? of(type, fault_code(*m_.fault_carried)) : absent(type);
    }
    return absent(type);
}

region_row::region_row(const division& d) : d_(d)
{
    put_digits(code_, d.code, 6);
}

cell region_row::operator[](region_field f) const
{
    const cell_type type = region_fields[static_cast<std::size_t>(f)].type;
    switch (f) {
    case region_field::code:
        return of(type, std::string_view(code_, 6));
    case region_field::province:
        return of(type, d_.province);
    case region_field::prefecture:
        return d_.prefecture.empty() || d_.level == division_level::province ? absent(type) : of(type, d_.prefecture);
    case region_field::name:
        return of(type, own_name(d_));
    case region_field::level:
        return of(type, level_name(d_.level));
    case region_field::from:
        return d_.from != 0 ? integer(d_.from, from_) : absent(type);
    case region_field::until:
        return d_.until != 0 ? integer(d_.until, until_) : absent(type);
    case region_field::successors:
        return list(d_.successors);
    }
    return absent(type);
}

} // namespace velunor::idnumber
