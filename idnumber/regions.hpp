// The history of division codes: look-ups by code in constant time, the division a code names in a given
// period, names as people type them, and the resolution of a region into the codes and years it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "division_table.hpp"
#include "result.hpp"

namespace velunor::idnumber {

enum class division_level : std::uint8_t { province, prefecture, county };
std::string_view level_name(division_level level); // "province", "prefecture", "county"

// Which codes a plan of numbers draws from and which divisions a region's name is matched against.
enum class code_set { current, list_2009, period };

// The names and period of a code as a number decodes it.
struct division {
    std::uint32_t code = 0;
    division_level level = division_level::county;
    std::string_view province, prefecture, county; // prefecture empty when none stands above; county empty above
    int from = 0, until = 0;     // until: the first year out of use, 0 while in use (both 0 for a 2009-only code)
    std::string_view successors; // ';'-separated, each a code, "[YEAR]" after one that took over part
};

// The codes a region holds, rising, each with the bits (as code_entry's `finest`) of the years in which it
// lay within the region: a code prefix holds its codes in every year; a division holds its own code and
// those under it, each for the years it was under it (a prefix reused by another prefecture is not its own).
struct region_codes {
    struct code_years {
        const table::code_entry* entry;
        std::uint64_t years;
    };
    std::vector<code_years> codes;
};

// Whether `d` is `top` or lies under it: its code starts with top's own digits (2 for a province, 4 for a
// prefecture, all 6 for a county) and, for two records of the history, their periods of use meet.
bool lies_within(const division& d, const division& top);

class registry {
public:
    // The one table of the program, indexed on first use.
    static const registry& instance();

    int first_year() const { return table::first_year; }
    int last_year() const { return table::last_year; }

    // The code's entry, or nullptr for a code neither the history nor the 2009 list has.
    const table::code_entry* find(std::uint32_t code) const
    {
        if (code >= 1000000)
            return nullptr;
        const std::uint16_t slot = slots_[std::size_t{blocks_[code / 100]} * 100 + code % 100];
        return slot == 0 ? nullptr : &table::codes[slot - 1];
    }

    // The code is one a number carries in some year from `from_year` to `to_year`; years outside the
    // history count as its first or last year.
    bool finest_between(const table::code_entry& entry, int from_year, int to_year) const
    {
        return (entry.finest & year_bits(from_year, to_year)) != 0;
    }
    // The last year up to `to_year` in which the code is one a number carries, or 0 for none; with
    // `within`, only among those years' bits.
    int last_finest_year(const table::code_entry& entry, int to_year, std::uint64_t within = ~std::uint64_t{0}) const;

    // The division the code names for a holder born in `birth_year`, checked on `as_of_year`: its latest
    // record in use from the birth year to the as-of year (so a code in use today has today's name and no
    // end), else its last before, else its first; a code only the 2009 list has, that list's names. Only what
    // was known in the as-of year: no end after it, no part taken over after it, and never the code itself
    // as its own successor (a record that ended because only its name or its prefecture's changed).
    division describe(const table::code_entry& entry, int birth_year, int as_of_year) const;

    // Every record of the history, in code order, as divisions.
    std::vector<division> history() const;
    // The 2009 list's divisions, in its order.
    std::vector<division> list_2009() const;

    // A region as typed: digits are a code prefix, where a province's or prefecture's own six digits
    // (440000, 440100) stand for its two or four; otherwise a name or a '/'-separated path of names
    // ("广东省/广州市/越秀区", "广东/广州"), each with or without its suffix, matched among the divisions of
    // `codes` (current: those in use in the last year of the history), which must name one division. A name
    // typed in full wins over names it is a shortened form of, and a whole path over one with a level left out.
    result<region_codes> resolve(std::string_view text, code_set codes) const;

    // Bits of the years from `from_year` to `to_year` (either order), each clamped into the history.
    std::uint64_t year_bits(int from_year, int to_year) const
    {
        const auto clamp = [](int year) {
            return year < table::first_year ? table::first_year : year > table::last_year ? table::last_year : year;
        };
        int low = clamp(from_year) - table::first_year;
        int high = clamp(to_year) - table::first_year;
        if (high < low)
            std::swap(low, high);
        const int width = high - low + 1;
        const std::uint64_t ones = width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
        return ones << low;
    }

private:
    registry();
    // The successors known for a record by as-of year: record i's variants are those from variant_start_[i]
    // to variant_start_[i + 1], each for as-of years from its own `from` (rising).
    struct successor_variant {
        int from;
        std::string_view successors;
    };
    std::string_view known_successors(std::size_t record, int as_of_year) const;

    // The index of the codes, in two levels: for each four leading digits the block of a hundred slots of its
    // codes (block 0, all empty, for four digits no code begins with), and in each slot 1 + the code's place in
    // table::codes, or 0. Some 150 KiB that a core's cache keeps, made in a fraction of a millisecond, where one
    // slot for every six-digit code took 2 MiB and most of the start-up.
    std::vector<std::uint16_t> blocks_;
    std::vector<std::uint16_t> slots_;
    std::vector<std::uint32_t> variant_start_;
    std::vector<successor_variant> variants_;
    std::deque<std::string> owned_; // the variants' texts that the table does not hold
};

// `typed` names a division called `name`: it is the name, or the name without its suffix ("杭州" for 杭州市,
// "延边" for 延边朝鲜族自治州, "内蒙古" for 内蒙古自治区; the shortened name keeps two characters, or one
// before a one-character suffix: "涉" for 涉县).
bool names_division(std::string_view typed, std::string_view name);

// A division's own name: the province's, prefecture's or county's by its level.
std::string_view own_name(const division& d);

// The divisions a query picks out of `divisions`, in their order: digits keep the codes that start with them
// (a province's or prefecture's own six digits as its two or four); a name or a '/'-separated path keeps each
// division whose names contain the parts, in order (province, prefecture, its own), with every division
// that lies within it.
std::vector<division> select_divisions(const std::vector<division>& divisions, std::string_view query);

// A listing of divisions as every front end gives it: the history's records (only those in use in
// `in_use_year`, when given: year 0 too, in which none was) or the 2009 list's, narrowed by `query` as
// select_divisions reads it.
struct division_listing {
    bool list_2009 = false;
    std::optional<int> in_use_year; // ignored for the 2009 list
    std::optional<std::string_view> query;
};
std::vector<division> list_divisions(const registry& regions, const division_listing& listing);

} // namespace velunor::idnumber
