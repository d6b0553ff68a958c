// Standard error of a GUI-subsystem executable, so that the start-up diagnostic reaches the console.
#pragma once

namespace velunor::win {

// When the process has no usable standard error but was started from a console, writes stderr to that
// console. A redirected or inherited standard error (a file, a pipe, Wine's terminal) is left as it is.
void reach_parent_console() noexcept;

} // namespace velunor::win
