// The cells of the rows every front end gives: a checked number's, a made one's, a division's.
#include "rows.hpp"

#include <charconv>

#include "layout.hpp"

namespace velunor::idnumber {

using namespace detail;

namespace {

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

namespace {

// The code of a list's one item, when its bits hold one.
template <class Item, std::size_t N>
std::string_view only_code(unsigned bits, const std::array<Item, N>& all, std::string_view (*code)(Item))
{
    for (Item each : all)
        if (bits == static_cast<unsigned>(each))
            return code(each);
    return {};
}

} // namespace

std::string_view check_row::reasons() const
{
    if (const std::string_view one = only_code(r_.reasons, all_reasons, reason_code); !one.empty())
        return one;
    reasons_ = reason_list(r_.reasons);
    return reasons_;
}

std::string_view check_row::notes() const
{
    if (const std::string_view one = only_code(r_.notes, all_notes, note_code); !one.empty())
        return one;
    notes_ = note_list(r_.notes);
    return notes_;
}

std::string_view check_row::messages() const
{
    messages_.clear();
    const check_options options{as_of_, rule_, compact_, lang_};
    for (reason each : all_reasons)
        if (r_.reasons & each)
            append_item(messages_, reason_message(each, input_, r_, options));
    return messages_;
}

// The place's names joined, as an address is written: province, prefecture, county.
std::string_view check_row::address() const
{
    if (place_.prefecture.empty() && place_.county.empty())
        return place_.province; // a province or a permit's region: nothing to join
    address_.clear();
    for (std::string_view name : {place_.province, place_.prefecture, place_.county})
        address_ += name;
    return address_;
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
