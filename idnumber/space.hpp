// The space of numbers that fit one make call, indexed: segments of (code, date range) laid end to end,
// each date holding 500 sequence codes for one sex or 1,000 for both.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "dates.hpp"
#include "regions.hpp"

namespace velunor::idnumber {

enum class sex { male, female };

struct make_constraints {
    std::optional<region_codes> region; // none for anywhere
    std::optional<day_range> born;      // birth dates; default 1900-01-01 to the as-of date
    std::optional<sex> only_sex;
    code_set codes = code_set::current;
};

// One number of the space, by its parts.
struct drawn {
    std::uint32_t code;
    civil_date birth;
    int sequence;
    const table::code_entry* entry; // nullptr for a fixed code
};

class number_space {
public:
    // Birth dates never after the as-of date, so every number passes check on that date.
    // With `fixed_codes`, those codes and no others, each over every birth date (a permit's fixed address
    // code, a foreigner's office and nationality), and the constraints' `region` and `codes` are not looked at.
    static number_space build(const make_constraints& constraints, const civil_date& as_of, const registry& regions,
                              const std::vector<std::uint32_t>& fixed_codes = {});

    std::uint64_t size() const { return size_; }
    drawn at(std::uint64_t index) const;

private:
    struct segment {
        std::uint64_t start; // index of the segment's first number
        std::int64_t first_day;
        std::uint32_t code;
        const table::code_entry* entry;
    };
    std::vector<segment> segments_;
    std::uint64_t size_ = 0;
    std::uint64_t per_day_ = 1000;
    std::uint64_t uniform_ = 0; // the one segment size when all are the same, so that a division finds one
    int sex_digit_ = -1;        // 1 male, 0 female, -1 both
};

} // namespace velunor::idnumber
