// The kinds' and the faults' codes, the permits' places, and which faults each kind can carry.
#include "kinds.hpp"

#include <algorithm>
#include <string>

namespace velunor::idnumber {

// Turns codes into kinds and faults and back, and decides which pairs of the two make sense.
// Parsing searches the enum lists with the same functions that write the codes, so each spelling
// is kept in one place and matching is exact, case included. Since all_kinds leaves out none, an
// empty code gives nullopt.
std::optional<kind> parse_kind(std::string_view code)
{
    for (kind k : all_kinds)
        if (kind_code(k) == code)
            return k;
    return std::nullopt;
}

bool makeable(kind k)
{
    // Written as exclusions, so a kind added to the enum counts as makeable until it is listed
    // here.
    return k != kind::none && k != kind::resident_15 && k != kind::foreign_2017;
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
        // Leaves the switch for the return below, which gives the function a value on every path.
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
        // Faults not tied to a division or nationality code fit any makeable kind.
        return makeable(k);
    }
}

result<std::vector<fault>> parse_faults(std::string_view list)
{
    std::vector<fault> out;
    for (;;) {
        // With no comma left, find gives npos and min makes it the list's size, which marks the
        // last word.
        const std::size_t comma = std::min(list.find(','), list.size());
        const std::string_view word = list.substr(0, comma);
        const std::optional<fault> f = parse_fault(word);
        // An empty word is no fault either, so "", "check," and "check,,date" are all refused.
        if (!f)
            return said([&](language l) { return say(l, "no fault is named {word}", {{"word", quoted(word)}}); });
        // "date,check,date" gives date, check.
        if (std::find(out.begin(), out.end(), *f) == out.end())
            out.push_back(*f);
        if (comma == list.size())
            return out;
        list.remove_prefix(comma + 1);
    }
}

} // namespace velunor::idnumber
