// The three subcommands over the library: what each reads, checks or draws, and how it writes its rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check.hpp"
#include "dates.hpp"
#include "make.hpp"
#include "output.hpp"

namespace velunor::cli {

// Exit statuses: 0 all well (check: every number valid), 1 check found an invalid number or regions found no
// division, 2 usage or
// input/output error; 141 when the reader of standard output went away, quietly, as after SIGPIPE.
inline constexpr int exit_invalid = 1;
inline constexpr int exit_usage = 2;
inline constexpr int exit_closed = 141;

struct common_args {
    idnumber::civil_date as_of;
    format output = format::text;
    bool bom = false; // CSV output begins with a byte-order mark
};

struct check_args {
    common_args common;
    std::vector<std::string> numbers; // none, or "-", for standard input
    idnumber::region_rule regions = idnumber::region_rule::strict;
    bool summary = false;
};

struct make_args {
    common_args common;
    idnumber::make_request request; // no seed: a fresh one each run (and --all in index order)
    bool verbose = false;           // the seed drawn said even when standard error is no terminal
};

struct regions_args {
    common_args common;
    bool as_of_given = false;
    bool list_2009 = false;
    std::optional<std::string> query;
};

// Each subcommand's run, in its own file (check.cpp, make.cpp, regions.cpp); the status to exit with.
int run_check(const check_args& args);
int run_make(const make_args& args);
int run_regions(const regions_args& args);

inline std::string_view sex_name(bool male)
{
    return male ? "male" : "female";
}

// One line on standard error, "velunor-cli: " first.
void diagnose(const std::string& message);
// The status after the run's output: a closed pipe ends quietly, a write error is an error.
int finish_output(writer& out, int status);

} // namespace velunor::cli
