// The history of division codes: the dense index by code, periods of use, and region names.
#include "regions.hpp"

#include <algorithm>
#include <bit>
#include <limits>

namespace velunor::idnumber {

namespace {

division from_record(const table::record& r)
{
    division d;
    d.code = r.code;
    d.level = static_cast<division_level>(r.level);
    d.province = table::strings[r.province];
    if (d.level == division_level::prefecture) {
        d.prefecture = table::strings[r.name];
    } else if (d.level == division_level::county) {
        d.prefecture = table::strings[r.prefecture];
        d.county = table::strings[r.name];
    }
    d.from = r.from;
    d.until = r.until;
    d.successors = table::strings[r.successors];
    return d;
}

division from_list(const table::code_entry& e)
{
    division d;
    d.code = e.code;
    d.level = static_cast<division_level>((e.flags >> table::list_level_shift) & 3);
    d.province = table::strings[e.list_province];
    if (d.level != division_level::province)
        d.prefecture = table::strings[e.list_prefecture];
    if (d.level == division_level::county)
        d.county = table::strings[e.list_name];
    return d;
}

std::string_view own_name(const division& d)
{
    switch (d.level) {
    case division_level::province:
        return d.province;
    case division_level::prefecture:
        return d.prefecture;
    case division_level::county:
        return d.county;
    }
    return {};
}

std::string six_digits(std::uint32_t code)
{
    std::string text(6, '0');
    for (int i = 5; i >= 0; --i, code /= 10)
        text[static_cast<std::size_t>(i)] = static_cast<char>('0' + code % 10);
    return text;
}

// "'text'", built by appending: GCC 12 warns falsely on "'" + std::string(...).
std::string quoted(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out.append("'").append(text).append("'");
    return out;
}

std::string path_of(const division& d)
{
    std::string path(d.province);
    if (!d.prefecture.empty())
        path.append("/").append(d.prefecture);
    if (!d.county.empty())
        path.append("/").append(d.county);
    return path;
}

} // namespace

std::string_view level_name(division_level level)
{
    switch (level) {
    case division_level::province:
        return "province";
    case division_level::prefecture:
        return "prefecture";
    case division_level::county:
        return "county";
    }
    return {};
}

const registry& registry::instance()
{
    static const registry one;
    return one;
}

registry::registry() : index_(1000000, 0)
{
    for (std::size_t i = 0; i < table::code_count; ++i)
        index_[table::codes[i].code] = static_cast<std::uint16_t>(i + 1);
}

int registry::last_finest_year(const table::code_entry& entry, int to_year) const
{
    const std::uint64_t bits = entry.finest & year_bits(table::first_year, to_year);
    if (bits == 0)
        return 0;
    return table::first_year + 63 - std::countl_zero(bits);
}

division registry::describe(const table::code_entry& entry, int birth_year, int as_of_year) const
{
    if (entry.record_count == 0)
        return from_list(entry);
    const table::record* first = &table::records[entry.first_record];
    const table::record* last = first + entry.record_count;
    const int low = std::min(birth_year, as_of_year);
    for (const table::record* r = last; r != first; --r) {
        const int end = r[-1].until == 0 ? std::numeric_limits<int>::max() : r[-1].until - 1;
        if (r[-1].from <= as_of_year && end >= low)
            return from_record(r[-1]);
    }
    for (const table::record* r = last; r != first; --r)
        if (r[-1].until != 0 && r[-1].until <= low)
            return from_record(r[-1]);
    return from_record(*first);
}

std::vector<division> registry::history() const
{
    std::vector<division> all;
    all.reserve(table::record_count);
    for (std::size_t i = 0; i < table::record_count; ++i)
        all.push_back(from_record(table::records[i]));
    return all;
}

std::vector<division> registry::list_2009() const
{
    std::vector<division> all;
    for (std::size_t i = 0; i < table::code_count; ++i)
        if (table::codes[i].flags & table::in_list_2009)
            all.push_back(from_list(table::codes[i]));
    return all;
}

namespace {

std::vector<std::string_view> split_path(std::string_view path)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos)
            return parts;
        start = slash + 1;
    }
}

// The last name is the division's own; those before it are its province and prefecture, in this order,
// either may be left out.
bool matches_parts(const division& d, const std::vector<std::string_view>& parts)
{
    if (parts.back() != own_name(d))
        return false;
    std::string_view above[2];
    std::size_t count = 0;
    if (d.level != division_level::province)
        above[count++] = d.province;
    if (d.level == division_level::county && !d.prefecture.empty())
        above[count++] = d.prefecture;
    std::size_t next = 0;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        while (next < count && above[next] != parts[i])
            ++next;
        if (next == count)
            return false;
        ++next;
    }
    return true;
}

} // namespace

bool matches_name(const division& d, std::string_view path)
{
    return matches_parts(d, split_path(path));
}

result<region_filter> registry::resolve(std::string_view text, code_set codes) const
{
    if (text.empty())
        return failure{"an empty region"};
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        if (text.size() > 6)
            return failure{"a code has at most six digits: " + quoted(text)};
        return region_filter{std::string(text)};
    }
    const std::vector<std::string_view> parts = split_path(text);
    std::vector<division> found;
    const auto consider = [&](const division& d) {
        if (matches_parts(d, parts) &&
            std::none_of(found.begin(), found.end(), [&](const division& f) { return f.code == d.code; }))
            found.push_back(d);
    };
    if (codes == code_set::list_2009) {
        for (std::size_t i = 0; i < table::code_count; ++i)
            if (table::codes[i].flags & table::in_list_2009)
                consider(from_list(table::codes[i]));
    } else {
        for (std::size_t i = 0; i < table::record_count; ++i)
            if (codes == code_set::period || table::records[i].until == 0)
                consider(from_record(table::records[i]));
    }
    if (found.empty())
        return failure{"no division is named " + quoted(text)};
    if (found.size() > 1) {
        std::string message = quoted(text) + " names several divisions:";
        for (const division& d : found)
            message.append(" ").append(six_digits(d.code)).append(" ").append(path_of(d)).append(";");
        message.pop_back();
        return failure{message};
    }
    const division& d = found.front();
    const std::size_t digits = d.level == division_level::province ? 2 : d.level == division_level::prefecture ? 4 : 6;
    return region_filter{six_digits(d.code).substr(0, digits)};
}

} // namespace velunor::idnumber
