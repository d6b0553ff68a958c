// System error codes in words, for the start-up diagnostic and the page's error replies.
#pragma once

#include <windows.h>

#include <string>

namespace velunor::win {

// The system's message for the code followed by the code itself, e.g. "Access is denied. (0x80070005)".
std::string describe_error(HRESULT code);

// describe_error of GetLastError(), read at once.
std::string describe_last_error();

} // namespace velunor::win
