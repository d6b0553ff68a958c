// A number as people type and paste it, made plain (spaces and dashes dropped, full-width digits read as ASCII),
// and a number laid out in groups for reading.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velunor::idnumber {

// The text without spaces (U+0020 and the ideographic U+3000) and hyphens (U+002D, the dashes U+2010-2015,
// U+2212 minus, U+FF0D full-width hyphen-minus), with the full-width digits U+FF10-FF19 and Ｘ/ｘ
// (U+FF38/U+FF58) as ASCII; every other byte as it is, bytes that are not UTF-8 too.
std::string compact(std::string_view text);
// The same into `out[0, capacity)`: the size of the whole result, so that more than `capacity` means it was cut.
std::size_t compact_to(std::string_view text, char* out, std::size_t capacity);

// An 18-character text in groups of 6, 8 and 4 separated by spaces ("110105 19491231 002X"), a 15-character
// one in groups of 6, 6 and 3, anything else as it is; characters are counted as check counts them (UTF-8
// sequences), and nothing is compacted first.
std::string format_number(std::string_view text);
// The same into `out[0, capacity)`: the size of the whole result, as compact_to gives it.
std::size_t format_number_to(std::string_view text, char* out, std::size_t capacity);

} // namespace velunor::idnumber
