// The subcommands over the library: what each is given, and its run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check.hpp"
#include "csv_input.hpp"
#include "dates.hpp"
#include "make.hpp"
#include "mask.hpp"
#include "output.hpp"
#include "status.hpp"

namespace velunor::cli {

struct common_args {
    idnumber::civil_date as_of;
    format output = format::text;
    bool bom = false;                                      // CSV output begins with a byte-order mark
    idnumber::language lang = idnumber::language::english; // of the messages and the text rows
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

struct mask_args {
    common_args common;                      // --format and --bom for --summary's counts
    bool unmask = false;                     // the originals back from pseudonyms
    std::vector<std::string> numbers;        // as check's
    std::vector<std::string> inputs;         // as check's
    std::optional<csv_column> column;        // the inputs are CSV: only this column's field changes
    std::string key_file;                    // empty: VELUNOR_KEY_FILE
    std::string new_key;                     // --new-key: the file a new key is written to, and nothing masked
    std::string tweak, edition;              // edition empty: the newest
    std::optional<idnumber::mask_keep> keep; // none: each kind's default
    bool allow_small_domain = false;
    bool summary = false; // only the counts
};

// What scan and redact look for: the numbers check accepts, with `fifteen` 15-digit ones too, with `near` the
// runs of a number's shape that check rejects for one reason.
struct find_args {
    std::vector<std::string> inputs; // none for standard input, "-" for it among them
    bool fifteen = false;
    bool near = false;
};

struct scan_args {
    common_args common;
    find_args find;
    bool only_count = false; // a count a line for each input
    bool summary = false;    // the counts of all inputs together
};

// redact's replacement: stars between a kept head and tail, or with `mask` each number's pseudonym.
struct redact_args {
    common_args common;
    find_args find;
    std::size_t keep_head = 0, keep_tail = 0;
    bool in_place = false;
    bool mask = false;
    std::string key_file; // empty: VELUNOR_KEY_FILE
    std::string tweak, edition;
    std::optional<idnumber::mask_keep> keep; // none: each kind's default
    bool allow_small_domain = false;
};

// The labelled corpus: its text to `output` (empty: standard output), its labels to `labels` (empty: the
// output's name and .labels.jsonl).
struct corpus_args {
    std::uint64_t seed = 0, lines = 10000, every = 2;
    std::string output, labels;
};

// Each subcommand's run, in its own file (check.cpp, make.cpp, regions.cpp, scan.cpp, redact.cpp, corpus.cpp,
// mask.cpp); the status to exit with.
int run_check(const check_args& args);
int run_make(const make_args& args);
int run_regions(const regions_args& args);
int run_scan(const scan_args& args);
int run_redact(const redact_args& args);
int run_corpus(const corpus_args& args);
int run_mask(const mask_args& args); // mask and unmask
// What mask's and unmask's --help say after the options: the keeps, each kind's default and its classes' sizes,
// the refusal of small classes, and what masking does not do.
std::string mask_help();

} // namespace velunor::cli
