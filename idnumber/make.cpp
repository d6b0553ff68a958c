// One make call's words read into its space and its order of drawing.
#include "make.hpp"

#include <algorithm>

namespace velunor::idnumber {

std::string_view part_name(make_part part)
{
    switch (part) {
    case make_part::region:
        return "region";
    case make_part::born:
        return "born";
    case make_part::age:
        return "age";
    case make_part::count:
        break;
    }
    return "count";
}

namespace {

std::string codes_name(code_set codes, const civil_date& as_of, const registry& regions)
{
    // An as-of date before the history's last year leaves out what came after it.
    const std::string by_then = as_of.year < regions.last_year() ? " up to the as-of date" : "";
    switch (codes) {
    case code_set::current:
        return "the codes in use in " + std::to_string(regions.last_year()) + by_then;
    case code_set::list_2009:
        return "the 2009 list's codes";
    case code_set::period:
        break;
    }
    return "the codes of " + std::to_string(regions.first_year()) + "-" + std::to_string(regions.last_year()) + by_then;
}

} // namespace

result<make_plan, make_failure> plan_make(const make_request& request, const civil_date& as_of, const registry& regions)
{
    make_constraints constraints;
    constraints.codes = request.codes;
    constraints.only_sex = request.only_sex;
    if (request.region) {
        auto filter = regions.resolve(*request.region, request.codes);
        if (!filter)
            return make_failure{make_part::region, filter.error()};
        if (filter.value().codes.empty())
            return make_failure{make_part::region, "no division's code starts with '" + *request.region + "'"};
        constraints.region = std::move(filter).value();
    }
    if (request.born) {
        auto born = parse_born(*request.born);
        if (!born)
            return make_failure{make_part::born, born.error()};
        constraints.born = born.value();
    }
    if (request.age) {
        auto ages = parse_age(*request.age, as_of);
        if (!ages)
            return make_failure{make_part::age, ages.error()};
        day_range range = ages.value();
        if (constraints.born) {
            range.first = std::max(range.first, constraints.born->first);
            range.last = std::min(range.last, constraints.born->last);
        }
        constraints.born = range;
    }
    number_space space = number_space::build(constraints, as_of, regions);
    if (space.size() == 0 && constraints.region) {
        // Whatever the birth dates, the region alone leaves nothing: say so, not that the count is too high.
        make_constraints any_birth = constraints;
        any_birth.born.reset();
        if (number_space::build(any_birth, as_of, regions).size() == 0)
            return make_failure{make_part::region, "'" + *request.region + "' holds no code that numbers carry among " +
                                                       codes_name(request.codes, as_of, regions)};
    }
    const std::uint64_t count = request.all ? space.size() : request.count;
    if (count > space.size())
        return make_failure{make_part::count, std::to_string(count) + " is more than the " +
                                                  std::to_string(space.size()) + " numbers that fit"};
    const bool ordered = request.all && !request.seed;
    return make_plan(std::move(space), request.seed.value_or(0), ordered, count);
}

} // namespace velunor::idnumber
