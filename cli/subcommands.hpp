// The three subcommands over the library: what each is given, and its run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check.hpp"
#include "csv_input.hpp"
#include "dates.hpp"
#include "make.hpp"
#include "output.hpp"
#include "status.hpp"

namespace velunor::cli {

struct common_args {
    idnumber::civil_date as_of;
    format output = format::text;
    bool bom = false; // CSV output begins with a byte-order mark
};

struct check_args {
    common_args common;
    std::vector<std::string> numbers; // none (and no inputs), or "-", for standard input
    std::vector<std::string> inputs;  // files of numbers, one a line ("-": standard input), after the numbers
    idnumber::region_rule regions = idnumber::region_rule::strict;
    bool summary = false;
    bool compact = false;             // each number checked compacted; its row's input as it came
    std::optional<csv_column> column; // the inputs are CSV: this column's field of each record is checked
    bool lines = false;               // rows end with the input's line (with --input or --column)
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

} // namespace velunor::cli
