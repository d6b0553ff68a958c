// The words every front end reads from its caller (a region rule, a code set, a sex, a whole number), each
// with the one message for what is wrong, and a fresh seed for a caller that gives none.
#pragma once

#include <cstdint>
#include <string_view>

#include "check.hpp"
#include "regions.hpp"
#include "result.hpp"
#include "space.hpp"

namespace velunor::idnumber {

// "strict", "known" or "off".
result<region_rule> parse_region_rule(std::string_view word);
std::string_view region_rule_name(region_rule rule);

// "current", "2009" or "period".
result<code_set> parse_code_set(std::string_view word);
std::string_view code_set_name(code_set codes);

// "male" or "female", and as people write them: "M" or "F", "男" or "女".
result<sex> parse_sex(std::string_view word);
// "male" or "female": the sex of an odd sequence code is male.
inline std::string_view sex_name(bool male)
{
    return male ? "male" : "female";
}

// A whole number in decimal digits (leading zeros are decimal too) from `least` to 2^64 - 1.
result<std::uint64_t> parse_whole_number(std::string_view text, std::uint64_t least);
// The message for a whole number given as a number of the caller's language that is not one (-1, 2.5) or is
// below `least`, in the words parse_whole_number uses; `shown` is how the caller's language writes it.
failure not_a_whole_number(std::string_view shown, std::uint64_t least);

// A language as parse_language reads it ("zh-CN", "zh_CN", "zh", "en"), with the message for one it has none of.
result<language> read_language(std::string_view word);

// A seed drawn from the system's source of random numbers, for a make call given none.
std::uint64_t fresh_seed();

} // namespace velunor::idnumber
