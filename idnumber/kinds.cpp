// The kinds' and the faults' codes, the permits' places, and which faults each kind can carry.
#include "kinds.hpp"

#include <algorithm>
#include <string>

namespace velunor::idnumber {

std::string_view kind_code(kind k)
{
    switch (k) {
    case kind::none:
        break;
    case kind::resident:
        return "resident";
    case kind::resident_15:
        return "resident-15";
    case kind::permit_hk:
        return "permit-hk";
    case kind::permit_mo:
        return "permit-mo";
    case kind::permit_tw:
        return "permit-tw";
    case kind::foreign_2023:
        return "foreign-2023";
    case kind::foreign_2017:
        return "foreign-2017";
    }
    return {};
}

std::optional<kind> parse_kind(std::string_view code)
{
    for (kind k : all_kinds)
        if (kind_code(k) == code)
            return k;
    return std::nullopt;
}

bool makeable(kind k)
{
    return k != kind::none && k != kind::resident_15 && k != kind::foreign_2017;
}

permit_place place_of(kind k)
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

kind permit_of(std::uint32_t code)
{
    for (kind k : {kind::permit_hk, kind::permit_mo, kind::permit_tw})
        if (place_of(k).code == code)
            return k;
    return kind::none;
}

std::string_view fault_code(fault f)
{
    switch (f) {
    case fault::check:
        return "check";
    case fault::date:
        return "date";
    case fault::future:
        return "future";
    case fault::early:
        return "early";
    case fault::region:
        return "region";
    case fault::period:
        return "period";
    case fault::length:
        return "length";
    case fault::character:
        return "character";
    case fault::nationality:
        return "nationality";
    case fault::china:
        break;
    }
    return "china";
}

std::optional<fault> parse_fault(std::string_view code)
{
    for (fault f : all_faults)
        if (fault_code(f) == code)
            return f;
    return std::nullopt;
}

bool fault_applies(fault f, kind k)
{
    switch (f) {
    case fault::region:
        return k == kind::resident || k == kind::foreign_2023;
    case fault::period:
        return k == kind::resident;
    case fault::nationality:
    case fault::china:
        return k == kind::foreign_2023;
    default:
        return makeable(k);
    }
}

result<std::vector<fault>> parse_faults(std::string_view list)
{
    std::vector<fault> out;
    for (;;) {
        const std::size_t comma = std::min(list.find(','), list.size());
        const std::string_view word = list.substr(0, comma);
        const std::optional<fault> f = parse_fault(word);
        if (!f)
            return failure{"no fault is named '" + std::string(word) + "'"};
        if (std::find(out.begin(), out.end(), *f) == out.end())
            out.push_back(*f);
        if (comma == list.size())
            return out;
        list.remove_prefix(comma + 1);
    }
}

} // namespace velunor::idnumber
