// Text crossing the Win32 boundary: UTF-16 for the system, UTF-8 for the core and the page's bridge.
#pragma once

#include <string>
#include <string_view>

namespace velunor::win {

// Invalid UTF-8 becomes U+FFFD.
std::wstring to_utf16(std::string_view text);

// A lone surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view text);

} // namespace velunor::win
