// Nationalities by ISO 3166-1 code or name: what a foreigner's permanent residence number carries.
#pragma once

#include <string_view>

#include "nationality_table.hpp"
#include "result.hpp"

namespace velunor::idnumber {

using nationality = table::nationality;

// China's numeric code, which no foreigner's number carries.
inline constexpr int china_numeric = 156;

// The nationality of a numeric code (0-999) or of three capitals, or nullptr for none.
const nationality* find_nationality(int numeric);
const nationality* find_nationality(std::string_view alpha_3);

// 1 + the nationality's index in the table, 0 for none: a small stand-in for the pointer.
inline std::uint16_t slot_of(const nationality* n)
{
    return n ? static_cast<std::uint16_t>(n - table::nationalities + 1) : 0;
}

// A nationality as people name it: a numeric code ("840"), an alpha-3 code in either case ("usa"), or a name in
// Chinese ("美国") or English in any case ("united states").
result<const nationality*> resolve_nationality(std::string_view text);

} // namespace velunor::idnumber
