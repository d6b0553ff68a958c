// A labelled corpus for measuring finders of identity numbers: lines of logs, JSON, CSV and prose with numbers of
// every kind, near misses and look-alikes planted, each with its label, reproducible from a seed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "make.hpp"
#include "result.hpp"

namespace velunor::idnumber {

// The corpus's version: a release that changes what a seed gives raises it (and the README says so).
inline constexpr int corpus_version = 1;
// The date its labels hold as of: numbers are valid, and near misses born in the future, on this date.
inline constexpr civil_date corpus_as_of{2026, 12, 21};

// What a finder should do with a planted text.
enum class expect : std::uint8_t {
    number, // report it: a number check accepts (a 15-digit one only where 15-digit numbers are looked for)
    near,   // a near miss, of one reason: report it only where near misses are asked for
    none    // a look-alike: never report it
};
std::string_view expect_code(expect e); // "number", "near", "none"

// One planted text: where it is in the corpus (bytes from 0), what it is and what a finder should do.
struct corpus_label {
    std::uint64_t offset = 0;
    std::string text;
    std::string_view what; // "resident", "resident-15", "permit-hk", ..., "near-check", "bank-card", ...
    expect expected = expect::none;
    std::string_view reason; // a near miss's reason code
};

struct corpus_options {
    std::uint64_t seed = 0;
    std::uint64_t lines = 10000;
    // The share of lines that hold a planted number or near miss: one in `every` (look-alikes are everywhere).
    std::uint64_t every = 2;
};

// The corpus a line at a time, so that one of any size is written in bounded memory.
class corpus_maker {
public:
    static result<corpus_maker> create(const corpus_options& options, const registry& regions);

    // The next line, with its line break, appended to `text`, and its plants' labels (offsets counted from
    // the corpus's start) to `labels`; false after the last line.
    bool next_line(std::string& text, std::vector<corpus_label>& labels);

private:
    struct plans;
    corpus_maker(const corpus_options& options, std::shared_ptr<const plans> made);
    std::uint64_t draw();
    std::string token(std::string_view shape);
    void plant(std::string& line, std::uint64_t line_offset, std::vector<corpus_label>& labels);
    void look_alike(std::string& line, std::uint64_t line_offset, std::vector<corpus_label>& labels);

    corpus_options options_;
    std::shared_ptr<const plans> plans_;
    std::uint64_t state_, line_ = 0, offset_ = 0;
    std::vector<std::uint64_t> next_; // each plan's next index
};

} // namespace velunor::idnumber
