// The space of numbers that fit one make call: built once from the constraints, then index to number.
#include "space.hpp"

#include <algorithm>

namespace velunor::idnumber {

namespace {

bool has_prefix(std::uint32_t code, const std::string& prefix)
{
    char digits[6];
    for (int i = 5; i >= 0; --i, code /= 10)
        digits[i] = static_cast<char>('0' + code % 10);
    return std::string_view(digits, 6).starts_with(prefix);
}

} // namespace

number_space number_space::build(const make_constraints& c, const civil_date& as_of, const registry& regions,
                                 const std::vector<std::uint32_t>& fixed_codes)
{
    day_range born = c.born.value_or(day_range{day_number({1900, 1, 1}), day_number(as_of)});
    // No birth before the earliest birth date, and none after the as-of date.
    born.first = std::max(born.first, day_number(earliest_birth));
    born.last = std::min(born.last, day_number(as_of));

    number_space space;
    space.per_day_ = c.only_sex ? 500 : 1000;
    space.sex_digit_ = !c.only_sex ? -1 : *c.only_sex == sex::male ? 1 : 0;
    if (born.empty())
        return space;
    if (!fixed_codes.empty()) {
        const std::uint64_t length = static_cast<std::uint64_t>(born.last - born.first + 1) * space.per_day_;
        for (std::uint32_t code : fixed_codes) {
            space.segments_.push_back({space.size_, born.first, code, nullptr});
            space.size_ += length;
        }
        space.uniform_ = length;
        return space;
    }
    std::uint64_t first_length = 0;
    bool uniform = true;
    for (std::size_t i = 0; i < table::code_count; ++i) {
        const table::code_entry& e = table::codes[i];
        if (!has_prefix(e.code, c.prefix))
            continue;
        std::int64_t last_day = born.last;
        if (c.codes == code_set::list_2009) {
            if (!(e.flags & table::finest_in_2009))
                continue;
        } else {
            if (c.codes == code_set::current && !(e.finest >> (regions.last_year() - regions.first_year()) & 1))
                continue;
            // The code must be one a number carries in some year from the birth year to the as-of year.
            const int last_year = regions.last_finest_year(e, as_of.year);
            if (last_year == 0)
                continue;
            if (last_year < regions.last_year() || as_of.year <= last_year)
                last_day = std::min(last_day, day_number({last_year, 12, 31}));
        }
        if (last_day < born.first)
            continue;
        const std::uint64_t length = static_cast<std::uint64_t>(last_day - born.first + 1) * space.per_day_;
        if (space.segments_.empty())
            first_length = length;
        uniform = uniform && length == first_length;
        space.segments_.push_back({space.size_, born.first, e.code, &e});
        space.size_ += length;
    }
    space.uniform_ = uniform ? first_length : 0;
    return space;
}

drawn number_space::at(std::uint64_t index) const
{
    const segment* found;
    if (uniform_ != 0) {
        found = &segments_[index / uniform_];
    } else {
        const auto next = std::upper_bound(segments_.begin(), segments_.end(), index,
                                           [](std::uint64_t i, const segment& s) { return i < s.start; });
        found = &next[-1];
    }
    const segment& s = *found;
    const std::uint64_t offset = index - s.start;
    const civil_date birth = from_day_number(s.first_day + static_cast<std::int64_t>(offset / per_day_));
    const int slot = static_cast<int>(offset % per_day_);
    const int sequence = sex_digit_ < 0 ? slot : slot * 2 + sex_digit_;
    return {s.code, birth, sequence, s.entry};
}

} // namespace velunor::idnumber
