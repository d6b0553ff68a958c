// Standard error of a Windows program: whether it reaches anyone, and text written there, or to any standard
// handle, as its reader needs it.
#pragma once

#include <windows.h>

#include <string_view>

namespace velunor::win {

// True when standard error reaches a reader: a redirected or inherited handle (a file, a pipe, a console), or
// the console of the parent process, attached now. False for a program started from Explorer or the Start
// menu, whose standard error goes nowhere. Self-contained: no part of the shell is needed.
bool reach_parent_console() noexcept;

// Writes UTF-8 text to standard error: as UTF-16 through WriteConsoleW when it is a console, whose code page
// (936 on a Chinese system) would garble UTF-8 bytes; as the UTF-8 bytes themselves to a pipe or a file.
void write_error_text(std::string_view text) noexcept;

// The same for any handle (velunor-cli writes its standard output through this too).
void write_text(HANDLE handle, std::string_view text) noexcept;

} // namespace velunor::win
