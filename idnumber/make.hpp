// One make call as its caller words it (a kind, a region, a nationality, birth dates, ages, a sex, faults, a
// seed), turned into the space it draws from, the order it draws in and the fault each number carries, so that
// every front end makes the same numbers from the same words.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dates.hpp"
#include "kinds.hpp"
#include "nationality.hpp"
#include "permutation.hpp"
#include "regions.hpp"
#include "result.hpp"
#include "space.hpp"

namespace velunor::idnumber {

// The ages on the as-of date of the people a call's numbers are made for when it gives neither born nor age,
// read as an age word (parse_age): adults of working age, not a calendar's worth of centenarians and children.
inline constexpr std::string_view default_ages = "18..60";

struct make_request {
    std::uint64_t count = 1;
    bool all = false;                             // every number of the space, and `count` is ignored
    std::optional<std::string> kind;              // a kind's code (parse_kind); none: resident
    std::optional<std::string> region, born, age; // as parse_born, parse_age and registry::resolve read them;
                                                  // neither born nor age: default_ages
    std::optional<std::string> nationality;       // for foreign-2023, as resolve_nationality reads it
    std::optional<std::string> invalid;           // faults as parse_faults reads them: each number carries one
    std::optional<sex> only_sex;
    code_set codes = code_set::current;
    std::optional<std::uint64_t> seed; // none: `all` in index order; a caller that wants a draw supplies one
};

// Which word of the request a failure is about, so that each front end can name it its own way.
enum class make_part : std::uint8_t { kind, region, nationality, born, age, invalid, count };
std::string_view part_name(make_part part); // "kind", "region", "nationality", "born", "age", "invalid", "count"

struct make_failure {
    make_part part;
    std::string message;      // in English; for `count`: "5 is more than the 3 numbers that fit"
    std::uint64_t fit = 0;    // for `count`: how many numbers fit (0: the other words left none)
    std::string chinese = {}; // the message in Chinese

    make_failure(make_part about, const failure& why, std::uint64_t fitting = 0)
        : part(about), message(why.message), fit(fitting), chinese(why.chinese)
    {}
    const std::string& in(language l) const { return l == language::chinese && !chinese.empty() ? chinese : message; }
};

// One number made: its characters and the parts they were written from (for a near miss, the parts as
// written: the unused code, the day that does not exist, the birth date out of range).
struct made {
    drawn parts;
    std::array<char, 19> characters{};
    std::size_t length = 18;
    std::optional<fault> fault_carried;

    std::string_view text() const { return {characters.data(), length}; }
};

// What a made number's row shows beside its characters: the code it names (a foreigner's number, its
// accepting province's), that division for its holder's birth year as of the plan's date (none for a
// province that does not exist, a permit's region by its name), and a foreigner's nationality (nullptr for
// one that does not exist).
struct made_details {
    bool foreign = false;
    std::uint32_t code = 0;
    division place;
    const nationality* nation = nullptr;
};

class make_plan {
public:
    const number_space& space() const { return space_; }
    std::uint64_t count() const { return count_; }
    kind number_kind() const { return kind_; }
    const std::vector<fault>& faults() const { return faults_; }
    // Whether the call asked for a kind or for faults, so that its rows carry the kinds' fields.
    bool kinds_asked() const { return kinds_asked_; }
    // The i-th number's parts, for i below count(); without faults, composing them gives the number.
    drawn at(std::uint64_t i) const { return space_.at(ordered_ ? i : order_(i)); }
    // The i-th number made, with its fault when faults were asked for.
    made number(std::uint64_t i) const;
    made_details details(const made& m) const;

    friend result<make_plan, make_failure> plan_make(const make_request&, const civil_date&, const registry&);

private:
    make_plan(number_space space, std::uint64_t seed, bool ordered, std::uint64_t count)
        : space_(std::move(space)), order_(space_.size() == 0 ? 1 : space_.size(), seed), ordered_(ordered),
          count_(count), seed_(seed)
    {}

    void carry(fault f, std::uint64_t draw, made& m) const;

    number_space space_;
    permutation order_;
    bool ordered_;
    std::uint64_t count_;
    std::uint64_t seed_;
    kind kind_ = kind::resident;
    bool kinds_asked_ = false;
    std::vector<fault> faults_;
    civil_date as_of_;
    const registry* regions_ = nullptr;
    std::vector<std::uint32_t>
        region_codes_; // the region's codes, rising (none: anywhere), where near misses look first
    // Near misses' material: codes out of use after a year (the last year of use, 0 for none; rising), codes in
    // use on the as-of date, nationality codes ISO 3166-1 lacks, and two-digit codes that are no province.
    std::vector<std::pair<int, std::uint32_t>> retired_, retired_here_;
    std::vector<std::uint32_t> current_, current_here_;
    std::vector<int> no_nationality_;
    std::vector<int> no_province_;
};

// The request read, checked and laid out, or why it cannot be.
result<make_plan, make_failure> plan_make(const make_request& request, const civil_date& as_of,
                                          const registry& regions);

} // namespace velunor::idnumber
