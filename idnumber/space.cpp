// The space of numbers that fit one make call: built once from the constraints, then index to number.
#include "space.hpp"

#include <algorithm>

namespace velunor::idnumber {

// Lays the segments end to end: `size_` is the running total, so its value before a segment is
// added becomes that segment's `start`. The starts therefore rise, which the search in `at` relies
// on.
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
    // An empty range must leave here with size 0: `last - first + 1` could be negative below, and
    // the cast to unsigned would turn it into a huge length.
    if (born.empty())
        return space;
    if (!fixed_codes.empty()) {
        const std::uint64_t length = static_cast<std::uint64_t>(born.last - born.first + 1) * space.per_day_;
        for (std::uint32_t code : fixed_codes) {
            space.segments_.push_back({space.size_, born.first, code, nullptr});
            space.size_ += length;
        }
        // Each fixed code covers the same dates, so one length serves for all. A code listed twice
        // gets two segments, and its numbers come twice.
        space.uniform_ = length;
        return space;
    }
    std::uint64_t first_length = 0;
    bool uniform = true;
    // Each code for the years it lies within the region.
    const auto add = [&](const table::code_entry& e, std::uint64_t region_years) {
        std::int64_t last_day = born.last;
        if (c.codes == code_set::list_2009) {
            if (!(e.flags & table::finest_in_2009))
                return;
        } else {
            const std::uint64_t finest = e.finest & region_years;
            // The shift picks the bit of the table's last year, so under `current` a code must be
            // in use within the region in that year.
            if (c.codes == code_set::current && !(finest >> (regions.last_year() - regions.first_year()) & 1))
                return;
            // The code must be one a number carries in some year from the birth year to the as-of year.
            const int last_year = regions.last_finest_year(e, as_of.year, region_years);
            if (last_year == 0)
                return;
            // A code still in use in the table's last year is not cut off there when the as-of
            // date is later. One that ended earlier stops at 31 December of its last year.
            if (last_year < regions.last_year() || as_of.year <= last_year)
                last_day = std::min(last_day, day_number({last_year, 12, 31}));
        }
        if (last_day < born.first)
            return;
        const std::uint64_t length = static_cast<std::uint64_t>(last_day - born.first + 1) * space.per_day_;
        if (space.segments_.empty())
            first_length = length;
        uniform = uniform && length == first_length;
        space.segments_.push_back({space.size_, born.first, e.code, &e});
        space.size_ += length;
    };
    if (c.region) {
        for (const region_codes::code_years& code : c.region->codes)
            add(*code.entry, code.years);
    } else {
        for (std::size_t i = 0; i < table::code_count; ++i)
            add(table::codes[i], ~std::uint64_t{0});
    }
    // Stays 0 for mixed lengths or no segments, which sends `at` to the binary search.
    space.uniform_ = uniform ? first_length : 0;
    return space;
}

// The index must be below `size()`. For males over two dates a segment holds 1,000: index 1501
// gives segment 1, offset 501, the second date, slot 1 and sequence 1 * 2 + 1 = 3.
drawn number_space::at(std::uint64_t index) const
{
    const segment* found;
    if (uniform_ != 0) {
        found = &segments_[index / uniform_];
    } else {
        // Finds the first segment that starts after the index; the one before it holds the index.
        // The first start is 0, so there is one before.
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
