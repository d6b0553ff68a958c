// Standard input as blocks of whole lines, the one reader of check: pieces of a mapped file, or what was read.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform.hpp"

namespace velunor::cli {

// One block of the input: whole lines, the last perhaps without its line break.
struct line_block {
    std::vector<char> bytes; // what was read into it (a mapped file's blocks are views of the mapping)
    std::string_view lines;
};

// Blocks of about `block_size` bytes from standard input, for one caller at a time.
class line_reader {
public:
    explicit line_reader(std::size_t block_size);

    // The next block into `b`; false at the end of the input or after a read error (error() says which).
    bool next(line_block& b);
    int error() const { return error_; }

private:
    bool read_into(line_block& b);

    platform::mapped_input input_;
    std::string_view rest_;   // the mapped file's part not yet handed on
    std::vector<char> carry_; // the unfinished line of the last block read
    std::size_t block_;
    bool end_ = false;
    int error_ = 0;
};

// Calls `f` with each line of `lines` without its line end (LF or CR LF); blank lines are no numbers.
template <class F>
void for_each_line(std::string_view lines, F&& f)
{
    while (!lines.empty()) {
        const std::size_t newline = std::min(lines.find('\n'), lines.size());
        std::string_view line = lines.substr(0, newline);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (!line.empty())
            f(line);
        lines.remove_prefix(std::min(newline + 1, lines.size()));
    }
}

} // namespace velunor::cli
