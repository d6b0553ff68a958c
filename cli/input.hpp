// An input of lines (standard input, a file of --input) as blocks of whole lines, the one reader of check, for
// files and pipes alike.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "language.hpp"
#include "platform.hpp"

namespace velunor::cli {

// An input of lines or of CSV: standard input, or a file of --input.
struct input_source {
    int fd = 0;
    std::string name; // as messages name it: "the standard input", "'ids.txt'"
};

// The files of --input in their order ("-" is `standard_input`), every one opened before any is read, so that a
// name that opens nothing writes no row; nothing when one does not open, which is said in `l` and closes the rest.
std::optional<std::vector<input_source>> open_inputs(const std::vector<std::string>& names,
                                                     const input_source& standard_input, idnumber::language l);
// Closes what open_inputs opened, standard input apart.
void close_inputs(const std::vector<input_source>& files);

// Lines longer than this are not kept (any number is far shorter; a small bound keeps the blocks small): they are counted to their end and reported by a prefix and their length.
inline constexpr std::size_t longest_kept_line = 1 << 12;

// A line too long to be a number, as much as is kept of it.
struct long_line {
    std::string prefix;           // its first characters (up to 32), whole UTF-8 sequences
    std::uint64_t bytes = 0;      // its length without the line end
    std::uint64_t characters = 0; // the UTF-8 sequences' leading bytes among them
};

// The part of a line that is kept when it is too long to be a number, and its counts.
long_line long_line_of(std::string_view line);

// One block of the input: whole lines (the last perhaps without its line break), or one long line.
struct line_block {
    std::vector<char> bytes; // what was read into it
    std::string_view lines;
    std::optional<long_line> long_one;
    bool waits = false; // the input had no more for now: what the block gives is worth writing out at once
};

// How many of the input's lines a block holds: a long line is one, and so is an unfinished last line.
inline std::uint64_t lines_in(const line_block& b)
{
    if (b.long_one)
        return 1;
    return static_cast<std::uint64_t>(std::count(b.lines.begin(), b.lines.end(), '\n')) +
           (b.lines.empty() || b.lines.ends_with('\n') ? 0 : 1);
}

// The reads of one input, for its readers: what comes next, and why it ended (its end, a read error, a file
// that became shorter while it was read, a stop by a signal or cancel()).
class input_stream {
public:
    explicit input_stream(int fd);

    // Reads into `data` what comes next; false at the end, on an error or when stopped (and then ended()).
    bool read_more(char* data, std::size_t size, std::size_t& got);
    // A pipe or terminal that has nothing more for now (a file never waits).
    bool has_none_now() const { return !kind_.file && !platform::readable(fd_, 0); }
    bool file() const { return kind_.file; }
    bool ended() const { return end_; }
    bool stopped() const { return stopped_; }
    int error() const { return error_; }
    bool changed() const { return changed_; }
    void cancel() { cancelled_ = true; }

private:
    int fd_;
    platform::input_kind kind_;
    std::uint64_t position_ = 0; // the file offset reached
    bool end_ = false, changed_ = false, stopped_ = false;
    std::atomic<bool> cancelled_{false};
    int error_ = 0;
};

// Blocks of about `block_size` bytes from an input (standard input or a file opened for it), for one caller at
// a time. It reads what has arrived and, when a pipe or terminal has no more for now, hands on the whole lines
// it has rather than wait; a file is read in full blocks. Memory stays within a few blocks whatever the lines' lengths. A
// leading byte-order mark is skipped.
class line_reader {
public:
    // `longest` lower than longest_kept_line only to try the long lines' path on small inputs.
    line_reader(int fd, std::size_t block_size, std::size_t longest = longest_kept_line);

    // The next block into `b`; false at the end of the input, after a read error (error()), when the input
    // changed (changed()) or when stopped (by a signal, or cancel()).
    bool next(line_block& b);
    int error() const { return in_.error(); }
    // The input is a file that became shorter than it was, or than what was read of it, while it was read.
    bool changed() const { return in_.changed(); }
    // From another thread: a read that waits for input gives up soon after.
    void cancel() { in_.cancel(); }
    // Whether the input began with a byte-order mark, which no block holds (known once a block was read).
    bool byte_order_mark() const { return byte_order_mark_; }

private:
    bool fill(line_block& b);
    bool skip_long_line(line_block& b);
    void begin_long_line(std::string_view start);
    void count_long_line(std::string_view part);
    void take_byte_order_mark(char* data, std::size_t& got);

    input_stream in_;
    std::vector<char> carry_;       // the unfinished line of the last block read
    std::optional<long_line> long_; // a long line being skipped to its end
    std::size_t longest_, block_;
    bool long_cr_ = false; // the long line's last byte so far is a carriage return
    bool at_start_ = true, byte_order_mark_ = false;
};

// One block of an input for the finder of numbers: its bytes [first, size) of bytes, and before them, when
// first is 1, the byte that came before the block (context: a digit there goes on into the block).
struct byte_block {
    std::vector<char> bytes;
    std::size_t first = 0, size = 0;
    std::uint64_t offset = 0; // of bytes[first] in the input
    bool waits = false;       // the input had no more for now: what the block gives is worth writing out at once
    std::string_view text() const { return {bytes.data(), size}; }
    std::string_view own() const { return text().substr(first); }
};

// An input as blocks of about `block_size` bytes, every byte in one block and in order, whatever its lines'
// lengths (a line of gigabytes is read in blocks like any other text), each block cut where every number in it
// is decided (idnumber::undecided_from), so that blocks can be scanned apart and on several threads. Reads as
// line_reader does: a pipe's blocks handed on when it has no more for now; no byte-order mark is skipped,
// as every byte counts for offsets and is written back by redact.
class block_reader {
public:
    block_reader(int fd, std::size_t block_size);
    // The next block into `b`; false when none is left (the end, a read error, a change, a stop). A block
    // read before a read error or a change is still handed on: error() and changed() tell after the last.
    bool next(byte_block& b);
    int error() const { return in_.error(); }
    bool changed() const { return in_.changed(); }
    void cancel() { in_.cancel(); }

private:
    input_stream in_;
    std::vector<char> carry_; // the last block's last byte, or from the byte before its undecided end
    bool has_context_ = false;
    std::uint64_t offset_ = 0;
    std::size_t block_;
};

// Calls `f(line, number)` with each line of `lines` without its line end (LF or CR LF), blank lines being no
// numbers, and its line's number: `first` for the first line of `lines`, blank lines counted too. The number after
// the last line.
template <class F>
std::uint64_t for_each_numbered_line(std::string_view lines, std::uint64_t first, F&& f)
{
    while (!lines.empty()) {
        const std::size_t newline = std::min(lines.find('\n'), lines.size());
        std::string_view line = lines.substr(0, newline);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (!line.empty())
            f(line, first);
        ++first;
        lines.remove_prefix(std::min(newline + 1, lines.size()));
    }
    return first;
}

// Calls `f` with each line of `lines` without its line end (LF or CR LF); blank lines are no numbers.
template <class F>
void for_each_line(std::string_view lines, F&& f)
{
    for_each_numbered_line(lines, 0, [&](std::string_view line, std::uint64_t) { f(line); });
}

} // namespace velunor::cli
