// Standard streams of a Windows program: whether standard error reaches anyone, and text written to a stream as
// its reader needs it. For every program of the project on Windows.
#pragma once

#include <string_view>

namespace velunor::win {

// True when standard error reaches a reader: a redirected or inherited handle (a file, a pipe, a console), or
// the console of the parent process, attached now. False for a program started from Explorer or the Start
// menu, whose standard error goes nowhere.
bool reach_parent_console() noexcept;

// Whether a handle (a HANDLE) is a console: a console takes text through WriteConsoleW, anything else bytes.
bool is_console(void* handle) noexcept;

// Writes UTF-8 text to the standard stream `which` (STD_OUTPUT_HANDLE or STD_ERROR_HANDLE): as UTF-16 through
// WriteConsoleW when it is a console, whose code page (936 on a Chinese system) would garble UTF-8 bytes; as
// the UTF-8 bytes themselves to a pipe or a file. Nothing when the stream is none.
void write_text(unsigned long which, std::string_view text) noexcept;

// The same to a handle of the caller's (a HANDLE), as velunor-cli's console relay writes to the console it took
// over from its standard stream.
void write_handle_text(void* handle, std::string_view text) noexcept;

// write_text to standard error.
void write_error_text(std::string_view text) noexcept;

} // namespace velunor::win
