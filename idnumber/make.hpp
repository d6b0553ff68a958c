// One make call as its caller words it (a region, birth dates, ages, a sex, a seed), turned into the space
// it draws from and the order it draws in, so that every front end makes the same numbers from the same words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dates.hpp"
#include "permutation.hpp"
#include "regions.hpp"
#include "result.hpp"
#include "space.hpp"

namespace velunor::idnumber {

struct make_request {
    std::uint64_t count = 1;
    bool all = false;                             // every number of the space, and `count` is ignored
    std::optional<std::string> region, born, age; // as parse_born, parse_age and registry::resolve read them
    std::optional<sex> only_sex;
    code_set codes = code_set::current;
    std::optional<std::uint64_t> seed; // none: `all` in index order; a caller that wants a draw supplies one
};

// Which word of the request a failure is about, so that each front end can name it its own way.
enum class make_part : std::uint8_t { region, born, age, count };
std::string_view part_name(make_part part); // "region", "born", "age", "count"

struct make_failure {
    make_part part;
    std::string message; // for `count`: "5 is more than the 3 numbers that fit"
};

class make_plan {
public:
    const number_space& space() const { return space_; }
    std::uint64_t count() const { return count_; }
    // The i-th number made, for i below count().
    drawn at(std::uint64_t i) const { return space_.at(ordered_ ? i : order_(i)); }

    friend result<make_plan, make_failure> plan_make(const make_request&, const civil_date&, const registry&);

private:
    make_plan(number_space space, std::uint64_t seed, bool ordered, std::uint64_t count)
        : space_(std::move(space)), order_(space_.size() == 0 ? 1 : space_.size(), seed), ordered_(ordered),
          count_(count)
    {}

    number_space space_;
    permutation order_;
    bool ordered_;
    std::uint64_t count_;
};

// The request read, checked and laid out, or why it cannot be.
result<make_plan, make_failure> plan_make(const make_request& request, const civil_date& as_of,
                                          const registry& regions);

} // namespace velunor::idnumber
