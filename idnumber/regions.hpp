// The history of division codes: look-ups by code in constant time, the division a code names in a given
// period, and the resolution of a region text into a code prefix.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "division_table.hpp"
#include "result.hpp"

namespace velunor::idnumber {

enum class division_level : std::uint8_t { province, prefecture, county };
std::string_view level_name(division_level level); // "province", "prefecture", "county"

// Which codes a plan of numbers draws from and which names a region's name is matched against.
enum class code_set { current, list_2009, period };

// The names and period of a code as a number decodes it.
struct division {
    std::uint32_t code = 0;
    division_level level = division_level::county;
    std::string_view province, prefecture, county; // prefecture empty when none stands above; county empty above
    int from = 0, until = 0;     // until: the first year out of use, 0 while in use (both 0 for a 2009-only code)
    std::string_view successors; // ';'-separated, each a code, "[YEAR]" after one that took over part
};

// What a region text keeps: the codes that start with a prefix of 1 to 6 digits.
struct region_filter {
    std::string prefix;
};

class registry {
public:
    // The one table of the program, indexed on first use.
    static const registry& instance();

    int first_year() const { return table::first_year; }
    int last_year() const { return table::last_year; }

    // The code's entry, or nullptr for a code neither the history nor the 2009 list has.
    const table::code_entry* find(std::uint32_t code) const
    {
        const std::uint16_t slot = code < index_.size() ? index_[code] : 0;
        return slot == 0 ? nullptr : &table::codes[slot - 1];
    }

    // The code is one a number carries in some year from `from_year` to `to_year`; years outside the
    // history count as its first or last year.
    bool finest_between(const table::code_entry& entry, int from_year, int to_year) const
    {
        return (entry.finest & year_bits(from_year, to_year)) != 0;
    }
    // The last year up to `to_year` in which the code is one a number carries, or 0 for none.
    int last_finest_year(const table::code_entry& entry, int to_year) const;

    // The division the code names for a holder born in `birth_year`, checked on `as_of_year`: its latest
    // record in use from the birth year to the as-of year (so a code in use today has today's name and no
    // end), else its last before, else its first; a code only the 2009 list has, that list's names.
    division describe(const table::code_entry& entry, int birth_year, int as_of_year) const;

    // Every record of the history, in code order, as divisions.
    std::vector<division> history() const;
    // The 2009 list's divisions, in its order.
    std::vector<division> list_2009() const;

    // A region text: digits are a code prefix; otherwise a name or a '/'-separated path of names
    // ("广东省/广州市/越秀区"), matched among the divisions of `codes` (current: those in use in the last year
    // of the history), which must name one division.
    result<region_filter> resolve(std::string_view text, code_set codes) const;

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
    std::vector<std::uint16_t> index_;
};

// Whether the name or path of names `path` ("朝阳区", "北京市/朝阳区") names the division `d`.
bool matches_name(const division& d, std::string_view path);

} // namespace velunor::idnumber
