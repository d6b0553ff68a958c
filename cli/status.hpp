// The program's exit statuses and its one-line messages on standard error.
#pragma once

#include <string>

#include "language.hpp"

namespace velunor::cli {

class writer;

// Exit statuses: 0 all well (check: every number valid), 1 check found an invalid number or regions found no
// division, 2 a usage or input/output error; 141 when the reader of standard output went away, quietly, as
// after SIGPIPE.
inline constexpr int exit_invalid = 1;
inline constexpr int exit_usage = 2;
inline constexpr int exit_closed = 141;

// The language of the program's messages and text rows, chosen once at its start (--lang or the environment).
void use_language(idnumber::language l);
idnumber::language message_language();

// One line on standard error, "velunor-cli: " first, its control characters shown as escapes.
void diagnose(const std::string& message);
// The status after the run's output: a closed pipe ends quietly, a write error is an error.
int finish_output(writer& out, int status);
// The run's exit status from finish_output's: a closed pipe stays quiet, a stopping signal ends as the shells
// say it (128 and its number), an input or file that failed is a usage error.
int exit_status(int status, int stopped, bool ok);

} // namespace velunor::cli
