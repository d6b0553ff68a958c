// The kinds of number in the 18-character layout (and the two 15-character ones) and the faults a near miss
// carries; their codes are stable.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace velunor::idnumber {

enum class kind : std::uint8_t {
    none,         // fits no kind: a wrong length that is no layout's near miss (check.hpp)
    resident,     // a division code, the birth date, a sequence and MOD 11-2
    resident_15,  // the 1989 layout of 15 digits, born 19YY
    permit_hk,    // residence permit of a Hong Kong resident: 810000 and then as a resident number
    permit_mo,    // ... of a Macao resident: 820000
    permit_tw,    // ... of a Taiwan resident: 830000
    foreign_2023, // foreigner's permanent residence, 2023 edition: 9, province of the office, ISO numeric, ...
    foreign_2017  // foreigner's permanent residence, 2017 edition: ISO alpha-3 and 12 digits
};
inline constexpr std::array<kind, 7> all_kinds{kind::resident,  kind::resident_15,  kind::permit_hk,   kind::permit_mo,
                                               kind::permit_tw, kind::foreign_2023, kind::foreign_2017};
// "resident", "resident-15", "permit-hk", ...; empty for none. Inline, as every row of check names one.
inline std::string_view kind_code(kind k)
{
    static constexpr std::string_view codes[] = {"",          "resident",  "resident-15",  "permit-hk",
                                                 "permit-mo", "permit-tw", "foreign-2023", "foreign-2017"};
    return codes[static_cast<std::size_t>(k)];
}
// The kind's Chinese name: the card's, the permit's with its region, an edition's year; empty for none.
inline std::string_view kind_chinese(kind k)
{
    static constexpr std::string_view names[] = {"",
                                                 "居民身份证",
                                                 "居民身份证（15位）",
                                                 "港澳居民居住证（香港）",
                                                 "港澳居民居住证（澳门）",
                                                 "台湾居民居住证",
                                                 "外国人永久居留身份证",
                                                 "外国人永久居留身份证（2017年版）"};
    return names[static_cast<std::size_t>(k)];
}
std::optional<kind> parse_kind(std::string_view code);
// The kinds that make composes: the 18-character ones.
bool makeable(kind k);

// The fixed address code of a residence permit, and the place's names; 0 and empty for other kinds.
struct permit_place {
    std::uint32_t code;
    std::string_view chinese, english;
};
inline permit_place place_of(kind k)
{
    switch (k) {
    case kind::permit_hk:
        return {810000, "香港特别行政区", "Hong Kong"};
    case kind::permit_mo:
        return {820000, "澳门特别行政区", "Macao"};
    case kind::permit_tw:
        return {830000, "台湾地区", "Taiwan"};
    default:
        return {0, {}, {}};
    }
}
// The permit kind of an address code, or none; inline, as check asks it of every number.
inline kind permit_of(std::uint32_t code)
{
    switch (code) {
    case 810000:
        return kind::permit_hk;
    case 820000:
        return kind::permit_mo;
    case 830000:
        return kind::permit_tw;
    default:
        return kind::none;
    }
}

// The one fault a near miss carries.
enum class fault : std::uint8_t {
    check,       // a wrong check character
    date,        // a day that does not exist
    future,      // born after the as-of date
    early,       // born before the earliest birth date
    region,      // a division code never used (for a foreigner's number, a province code that does not exist)
    period,      // a division code not in use at any time from the birth year to the as-of date
    length,      // 17 or 19 characters
    character,   // a letter among the digits
    nationality, // a nationality code that does not exist
    china        // China as a foreigner's nationality
};
inline constexpr std::array<fault, 10> all_faults{fault::check,       fault::date,   fault::future, fault::early,
                                                  fault::region,      fault::period, fault::length, fault::character,
                                                  fault::nationality, fault::china};
std::string_view fault_code(fault f);
std::optional<fault> parse_fault(std::string_view code);
// Whether a number of the kind can carry the fault.
bool fault_applies(fault f, kind k);
// "check,date": the faults named, each once, in the order given.
result<std::vector<fault>> parse_faults(std::string_view list);

} // namespace velunor::idnumber
