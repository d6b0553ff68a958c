// The shape of the generated division table (division_table.cpp): names, periods of use and year masks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velunor::idnumber::table {

// One code's period of use under one name; `until` is the first year no longer in use, 0 while in use.
struct record {
    std::uint32_t code;
    std::uint16_t province, prefecture, name; // indexes into `strings`; prefecture 0 when there is none
    std::uint8_t level;                       // 0 province, 1 prefecture, 2 county
    std::uint16_t from, until;
    std::uint16_t successors; // index into `strings`: codes that took over, ';'-separated, as listed
};

// Flags of a code_entry.
inline constexpr std::uint8_t in_list_2009 = 1;   // the code stands in the 2009 list
inline constexpr std::uint8_t finest_in_2009 = 2; // ... and is one that a number carries
inline constexpr int list_level_shift = 2;        // bits 2-3: its level in that list

// Every code of the history or of the 2009 list, rising. Bit (year - first_year) of `in_use` is set while any
// record of the code is in use that year (as of 31 December), of `finest` while the code is one a number
// carries: a county-level code, or a prefecture's own code with no county-level code under it that year.
struct code_entry {
    std::uint64_t in_use, finest; // first, so that no padding follows the code
    std::uint32_t code;
    std::uint16_t first_record;
    std::uint8_t record_count;
    std::uint8_t flags;
    std::uint16_t list_province, list_prefecture, list_name; // the 2009 list's names, 0 when not in it
};

extern const int first_year;
extern const int last_year;
// The names and ';'-separated lists of codes, end to end; string i spans string_starts[i] to string_starts[i + 1].
extern const char string_bytes[];
extern const std::uint32_t string_starts[];
extern const std::size_t string_count;
extern const record records[];
extern const std::size_t record_count;
extern const code_entry codes[];
extern const std::size_t code_count;

inline std::string_view string_at(std::size_t i)
{
    return {string_bytes + string_starts[i], string_starts[i + 1] - string_starts[i]};
}

} // namespace velunor::idnumber::table
