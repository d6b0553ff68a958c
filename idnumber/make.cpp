// One make call's words read into its space, its order of drawing and the faults of its near misses.
#include "make.hpp"

#include <algorithm>

#include "check.hpp"
#include "layout.hpp"

namespace velunor::idnumber {

// Reads one request into a plan, then makes its numbers one by one. plan_make checks the words,
// builds the number space and, if faults were asked for, gathers the codes that near misses need.
// number draws the i-th parts, composes them and lets carry spoil them with that material; details
// then describes the parts as carry left them. The plan keeps a pointer to the registry, which
// must therefore outlive it.
std::string_view part_name(make_part part)
{
    switch (part) {
    case make_part::kind:
        return "kind";
    case make_part::region:
        return "region";
    case make_part::nationality:
        return "nationality";
    case make_part::born:
        return "born";
    case make_part::age:
        return "age";
    case make_part::invalid:
        return "invalid";
    case make_part::count:
        break;
    }
    return "count";
}

namespace {

std::string codes_name(language l, code_set codes, const civil_date& as_of, const registry& regions)
{
    // An as-of date before the history's last year leaves out what came after it.
    const bool by_then = as_of.year < regions.last_year();
    const std::string first = std::to_string(regions.first_year()), last = std::to_string(regions.last_year());
    switch (codes) {
    case code_set::current:
        return by_then ? say(l, "the codes in use in {year} up to the as-of date", {{"year", last}})
                       : say(l, "the codes in use in {year}", {{"year", last}});
    case code_set::list_2009:
        return say(l, "the 2009 list's codes");
    case code_set::period:
        break;
    }
    return by_then ? say(l, "the codes of {first}-{last} up to the as-of date", {{"first", first}, {"last", last}})
                   : say(l, "the codes of {first}-{last}", {{"first", first}, {"last", last}});
}

std::string iso_text(const civil_date& date)
{
    std::string text(10, '0');
    format_iso_date(date, text.data());
    return text;
}

// The division history covers only these years, so an earlier year counts as its first and a later
// year as its last.
int clamp_year(int year)
{
    return std::clamp(year, table::first_year, table::last_year);
}

// A resident number's code that is no other kind's: not 710000, no permit's, no foreigner's.
bool resident_code(std::uint32_t code)
{
    return code != unissued_province && permit_of(code) == kind::none && code < 900000;
}

// The two-digit province of a region for a foreigner's number: a province's own code with all that lies within
// it, or why the region names none.
result<int> office_province(const region_codes& region, const registry& regions)
{
    int code = 0;
    for (const region_codes::code_years& c : region.codes)
        if (c.entry->code % 10000 == 0)
            code = static_cast<int>(c.entry->code / 10000);
    const bool province = code != 0 && std::all_of(region.codes.begin(), region.codes.end(), [&](const auto& c) {
                              return static_cast<int>(c.entry->code / 10000) == code;
                          });
    if (!province || code < 11 || code > 65 || regions.find(static_cast<std::uint32_t>(code) * 10000) == nullptr)
        return said([](language l) {
            return say(l, "a foreign-2023 number's region is a province (the office that took the application)");
        });
    return code;
}

// A retired code for a birth year: one out of use from that year on, preferring codes that were once in use.
const std::pair<int, std::uint32_t>* retired_for(const std::vector<std::pair<int, std::uint32_t>>& codes, int year,
                                                 std::uint64_t draw)
{
    // The pairs must be sorted by last year of use, with 0 for codes never carried, so those stand
    // in front and the rest follow from here.
    const auto once_used = std::find_if(codes.begin(), codes.end(), [](const auto& c) { return c.first > 0; });
    // Code 0 sorts before every real code of the same year, so the range ends before codes last
    // used in `year` itself: for 1990 it holds last years up to 1989.
    const auto until = std::lower_bound(codes.begin(), codes.end(), std::pair<int, std::uint32_t>{year, 0});
    if (once_used < until)
        return &once_used[static_cast<std::ptrdiff_t>(draw % static_cast<std::uint64_t>(until - once_used))];
    // Nothing went out of use before the year, so a code that was never carried serves instead.
    if (codes.begin() < once_used)
        return &codes[draw % static_cast<std::uint64_t>(once_used - codes.begin())];
    return nullptr;
}

} // namespace

// The result depends on the plan and i alone, so numbers can be made in any order, and again, with
// the same outcome.
made make_plan::number(std::uint64_t i) const
{
    made m;
    m.parts = at(i);
    compose(m.parts.code, m.parts.birth.year, m.parts.birth.month, m.parts.birth.day, m.parts.sequence,
            m.characters.data());
    if (faults_.empty())
        return m;
    // The fault and how it is laid on come from the seed and the number's place in the order alone.
    const std::uint64_t draw = mix64(seed_ ^ mix64(i ^ 0x6a09e667f3bcc908ULL));
    const fault f = faults_[draw % faults_.size()];
    m.fault_carried = f;
    // The draw is mixed again because its remainder already chose the fault. With the faults check
    // and length, length would otherwise see only odd draws and give 19 characters every time.
    carry(f, mix64(draw + 1), m);
    return m;
}

void make_plan::carry(fault f, std::uint64_t draw, made& m) const
{
    drawn& p = m.parts;
    char* out = m.characters.data();
    const auto rewrite = [&] { compose(p.code, p.birth.year, p.birth.month, p.birth.day, p.sequence, out); };
    switch (f) {
    case fault::check: {
        const auto right = std::find(check_characters.begin(), check_characters.end(), out[17]);
        out[17] = check_characters[static_cast<std::size_t>(right - check_characters.begin() + 1 +
                                                            static_cast<std::ptrdiff_t>(draw % 10)) %
                                   check_characters.size()];
        return;
    }
    case fault::date: {
        // 31 April (or of another 30-day month), 29 February of a common year (30 February of a leap one),
        // or a month past December.
        static constexpr int short_months[] = {4, 6, 9, 11};
        switch (draw % 3) {
        case 0:
            p.birth.month = short_months[draw / 3 % 4];
            p.birth.day = 31;
            break;
        case 1:
            p.birth.month = 2;
            p.birth.day = is_leap_year(p.birth.year) ? 30 : 29;
            break;
        default:
            p.birth.month = 13 + static_cast<int>(draw / 3 % 87);
        }
        rewrite();
        return;
    }
    case fault::future: {
        // Up to a year after the as-of date, and no later than the last date a four-digit year writes.
        const std::int64_t after = day_number(as_of_);
        const std::int64_t days = std::min<std::int64_t>(366, day_number(last_writable_date) - after);
        p.birth = from_day_number(after + 1 + static_cast<std::int64_t>(draw % static_cast<std::uint64_t>(days)));
        if (p.entry && !regions_->finest_between(*p.entry, as_of_.year, as_of_.year)) {
            // A retired code: one in use on the as-of date, so that the date is the only fault.
            const auto& codes = current_here_.empty() ? current_ : current_here_;
            p.code = codes[draw / 366 % codes.size()];
            p.entry = regions_->find(p.code);
        }
        rewrite();
        return;
    }
    case fault::early: {
        const std::int64_t first = day_number({1800, 1, 1});
        p.birth = from_day_number(
            first + static_cast<std::int64_t>(draw % static_cast<std::uint64_t>(day_number(earliest_birth) - first)));
        rewrite();
        return;
    }
    case fault::region:
        if (kind_ == kind::foreign_2023) {
            p.code =
                900000 + static_cast<std::uint32_t>(no_province_[draw % no_province_.size()]) * 1000 + p.code % 1000;
        } else {
            // A code of the same province that no record and no list has.
            const std::uint32_t province = p.code / 10000 * 10000;
            for (std::uint64_t k = 0;; ++k) {
                const std::uint32_t code = province + 1 + static_cast<std::uint32_t>(mix64(draw + k) % 9999);
                if (regions_->find(code) == nullptr && resident_code(code)) {
                    p.code = code;
                    break;
                }
            }
            p.entry = nullptr;
        }
        rewrite();
        return;
    case fault::period: {
        const int year = clamp_year(std::min(p.birth.year, as_of_.year));
        const auto* retired = retired_for(retired_here_, year, draw);
        if (!retired)
            retired = retired_for(retired_, year, draw);
        p.code = retired->second;
        p.entry = regions_->find(p.code);
        rewrite();
        return;
    }
    case fault::length:
        if (draw % 2 == 0) {
            m.length = 17;
        } else {
            out[18] = static_cast<char>('0' + draw / 2 % 10);
            m.length = 19;
        }
        return;
    case fault::character:
        // Past the code, so that the kind stays the one asked for.
        out[6 + draw % 11] = static_cast<char>('A' + draw / 11 % 26);
        return;
    case fault::nationality:
        p.code = p.code / 1000 * 1000 + static_cast<std::uint32_t>(no_nationality_[draw % no_nationality_.size()]);
        rewrite();
        return;
    case fault::china:
        p.code = p.code / 1000 * 1000 + china_numeric;
        rewrite();
        return;
    }
}

made_details make_plan::details(const made& m) const
{
    const drawn& n = m.parts;
    made_details out;
    out.foreign = kind_ == kind::foreign_2023;
    // Takes the province out of a foreigner's code: 944840 gives 944, then 44, then 440000.
    out.code = out.foreign ? n.code / 1000 % 100 * 10000 : n.code;
    if (out.foreign) {
        // Outside these bounds a code is no accepting province even if the registry knows it, so
        // the place stays empty.
        if (const table::code_entry* office = regions_->find(out.code);
            office && out.code >= 110000 && out.code <= 650000)
            out.place = regions_->describe(*office, n.birth.year, as_of_.year);
        out.nation = find_nationality(static_cast<int>(n.code % 1000));
    } else if (n.entry) {
        out.place = regions_->describe(*n.entry, n.birth.year, as_of_.year);
    } else {
        out.place.province = place_of(kind_).chinese;
    }
    return out;
}

result<make_plan, make_failure> plan_make(const make_request& request, const civil_date& as_of, const registry& regions)
{
    kind k = kind::resident;
    if (request.kind) {
        const std::optional<kind> named = parse_kind(*request.kind);
        if (!named || !makeable(*named))
            return make_failure{make_part::kind, said([&](language l) {
                                    return say(l,
                                               "make composes resident, permit-hk, permit-mo, permit-tw or "
                                               "foreign-2023 numbers, not {kind}",
                                               {{"kind", quoted(*request.kind)}});
                                })};
        k = *named;
    }
    std::vector<fault> faults;
    if (request.invalid) {
        auto named = parse_faults(*request.invalid);
        if (!named)
            return make_failure{make_part::invalid, named.cause()};
        faults = std::move(named.value());
        for (fault f : faults) {
            if (!fault_applies(f, k))
                return make_failure{make_part::invalid, said([&](language l) {
                                        return say(l, "no {kind} number carries the fault {fault}",
                                                   {{"kind", kind_code(k)}, {"fault", fault_code(f)}});
                                    })};
            if (f == fault::future && as_of >= last_writable_date)
                return make_failure{make_part::invalid, said([](language l) {
                                        return say(l, "no birth date after 9999-12-31 has a four-digit year: the "
                                                      "fault future cannot be made on that as-of date");
                                    })};
        }
    }

    make_constraints constraints;
    constraints.codes = request.codes;
    constraints.only_sex = request.only_sex;
    std::optional<region_codes> region;
    std::vector<std::uint32_t> fixed_codes;
    if (request.region) {
        if (k != kind::resident && k != kind::foreign_2023)
            return make_failure{make_part::region, said([&](language l) {
                                    return say(l, "a {kind} number's address code is always {code}",
                                               {{"kind", kind_code(k)}, {"code", std::to_string(place_of(k).code)}});
                                })};
        auto filter = regions.resolve(*request.region, request.codes);
        if (!filter)
            return make_failure{make_part::region, filter.cause()};
        if (filter.value().codes.empty())
            return make_failure{
                make_part::region, said([&](language l) {
                    return say(l, "no division's code starts with {region}", {{"region", quoted(*request.region)}});
                })};
        region = std::move(filter).value();
    }
    const nationality* nation = nullptr;
    if (request.nationality) {
        if (k != kind::foreign_2023)
            return make_failure{make_part::nationality, said([](language l) {
                                    return say(l, "only a foreign-2023 number carries a nationality");
                                })};
        auto named = resolve_nationality(*request.nationality);
        if (!named)
            return make_failure{make_part::nationality, named.cause()};
        nation = named.value();
        if (nation->numeric == china_numeric)
            return make_failure{make_part::nationality,
                                said([](language l) { return say(l, "China is no foreigner's nationality"); })};
    }
    if (k == kind::resident) {
        constraints.region = region;
    } else if (k == kind::foreign_2023) {
        std::vector<int> provinces;
        if (request.region) {
            auto office = office_province(*region, regions);
            if (!office)
                return make_failure{make_part::region, office.cause()};
            provinces.push_back(office.value());
        } else {
            for (int p = 11; p <= 65; ++p)
                if (regions.find(static_cast<std::uint32_t>(p) * 10000))
                    provinces.push_back(p);
        }
        for (int p : provinces)
            for (std::size_t i = 0; i < table::nationality_count; ++i) {
                const nationality& n = table::nationalities[i];
                if ((nation && &n != nation) || n.numeric == china_numeric)
                    continue;
                fixed_codes.push_back(900000 + static_cast<std::uint32_t>(p) * 1000 + n.numeric);
            }
    } else {
        fixed_codes.push_back(place_of(k).code);
    }

    if (request.born) {
        auto born = parse_born(*request.born);
        if (!born)
            return make_failure{make_part::born, born.cause()};
        if (born.value().last < day_number(earliest_birth))
            return make_failure{make_part::born, said([&](language l) {
                                    return say(
                                        l, "{born} is before the earliest birth date {earliest}",
                                        {{"born", quoted(*request.born)}, {"earliest", iso_text(earliest_birth)}});
                                })};
        constraints.born = born.value();
    }
    if (request.age) {
        auto ages = parse_age(*request.age, as_of);
        if (!ages)
            return make_failure{make_part::age, ages.cause()};
        day_range range = ages.value();
        if (range.last < day_number(earliest_birth))
            return make_failure{make_part::age, said([&](language l) {
                                    return say(l, "{age} means born before the earliest birth date {earliest}",
                                               {{"age", quoted(*request.age)}, {"earliest", iso_text(earliest_birth)}});
                                })};
        if (constraints.born) {
            range.first = std::max(range.first, constraints.born->first);
            range.last = std::min(range.last, constraints.born->last);
        }
        constraints.born = range;
    }
    const bool default_births = !request.born && !request.age;
    if (default_births) {
        const day_range range = parse_age(default_ages, as_of).value();
        if (range.last < day_number(earliest_birth))
            return make_failure{make_part::age, said([&](language l) {
                                    return say(l,
                                               "no number fits the default ages {ages}: on the as-of date {as_of} "
                                               "they mean born before the earliest birth date {earliest}",
                                               {{"ages", default_ages},
                                                {"as_of", iso_text(as_of)},
                                                {"earliest", iso_text(earliest_birth)}});
                                })};
        constraints.born = range;
    }
    number_space space = number_space::build(constraints, as_of, regions, fixed_codes);
    if (space.size() == 0 && constraints.region) {
        // Whatever the birth dates, the region alone leaves nothing: say so, not that the count is too high.
        make_constraints any_birth = constraints;
        any_birth.born.reset();
        if (number_space::build(any_birth, as_of, regions).size() == 0)
            return make_failure{make_part::region, said([&](language l) {
                                    return say(l, "{region} holds no code that numbers carry among {codes}",
                                               {{"region", quoted(*request.region)},
                                                {"codes", codes_name(l, request.codes, as_of, regions)}});
                                })};
        // The region holds numbers of other ages: say that it is the default's that it lacks.
        if (default_births)
            return make_failure{make_part::age, said([&](language l) {
                                    return say(l,
                                               "no number fits the default ages {ages} (born {first}..{last}) in "
                                               "{region} among {codes}",
                                               {{"ages", default_ages},
                                                {"first", iso_text(from_day_number(std::max(
                                                              constraints.born->first, day_number(earliest_birth))))},
                                                {"last", iso_text(from_day_number(constraints.born->last))},
                                                {"region", quoted(*request.region)},
                                                {"codes", codes_name(l, request.codes, as_of, regions)}});
                                })};
    }
    const std::uint64_t count = request.all ? space.size() : request.count;
    if (count > space.size())
        return make_failure{make_part::count, said([&](language l) {
                                return say(l, "{count} is more than the {fit} numbers that fit",
                                           {{"count", std::to_string(count)}, {"fit", std::to_string(space.size())}});
                            }),
                            space.size()};
    const bool ordered = request.all && !request.seed;
    make_plan plan(std::move(space), request.seed.value_or(0), ordered, count);
    plan.kind_ = k;
    plan.kinds_asked_ = request.kind || request.invalid;
    plan.faults_ = std::move(faults);
    plan.as_of_ = as_of;
    plan.regions_ = &regions;
    if (k == kind::resident && region) {
        for (const region_codes::code_years& c : region->codes)
            plan.region_codes_.push_back(c.entry->code);
        std::sort(plan.region_codes_.begin(), plan.region_codes_.end());
    }
    if (plan.faults_.empty())
        return plan;

    // The material of near misses, gathered once.
    const int as_of_year = clamp_year(as_of.year);
    for (std::size_t i = 0; i < table::code_count; ++i) {
        const table::code_entry& e = table::codes[i];
        if (!resident_code(e.code))
            continue;
        const bool here = plan.region_codes_.empty() ||
                          std::binary_search(plan.region_codes_.begin(), plan.region_codes_.end(), e.code);
        const int last = regions.last_finest_year(e, as_of.year);
        if (last < as_of_year) {
            plan.retired_.push_back({last, e.code});
            if (here)
                plan.retired_here_.push_back({last, e.code});
        }
        if (regions.finest_between(e, as_of.year, as_of.year)) {
            plan.current_.push_back(e.code);
            if (here)
                plan.current_here_.push_back(e.code);
        }
    }
    std::sort(plan.retired_.begin(), plan.retired_.end());
    std::sort(plan.retired_here_.begin(), plan.retired_here_.end());
    for (int n = 0; n < 1000; ++n)
        if (!find_nationality(n))
            plan.no_nationality_.push_back(n);
    for (int p = 0; p < 100; ++p)
        if (p < 11 || p > 65 || !regions.find(static_cast<std::uint32_t>(p) * 10000))
            plan.no_province_.push_back(p);
    return plan;
}

} // namespace velunor::idnumber
