// The inputs of scan and redact read in blocks, the numbers of each block found on the machine's threads, and
// the blocks handed on in the order of the inputs.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "input.hpp"
#include "scan.hpp"

namespace velunor::cli {

// How an input is named in output: "(standard input)" for "-", as grep names it, else its path.
std::string shown_name(const std::string& name);

// One piece of the run, as the drain gets it: a block and its hits, or an input that could not be opened, or
// the end of an input (read to its end, or not: a read error, or a file that became shorter).
struct found_block {
    enum class what { block, not_opened, input_end };
    what event = what::block;
    std::size_t input = 0; // index among the names
    byte_block block;
    std::vector<idnumber::scan_hit> hits;
    idnumber::scan_lines lines;
    int error = 0;        // not_opened's errno, or input_end's read error
    bool changed = false; // input_end: the file became shorter while it was read
};

// Reads each of `names` in turn ("-" standard input), every block scanned by `options` beside the others and
// then, still beside them, given to `work` (may be empty); `drain` gets every piece in input order on the
// calling thread and returns false to stop the run. Memory stays within a few blocks a thread.
void find_in_inputs(const std::vector<std::string>& names, const idnumber::scan_options& options,
                    const std::function<void(found_block&)>& work, const std::function<bool(found_block&)>& drain);

// The numbers found in a block, each number's bytes replaced by `replace` (same length: a redacted text keeps
// every other byte where it was).
template <class Replace>
void replace_hits(found_block& b, Replace&& replace)
{
    for (const idnumber::scan_hit& h : b.hits)
        replace(b.block.bytes.data() + h.offset, h);
}

} // namespace velunor::cli
