// An input as blocks of whole lines: what was read after the unfinished line, handed on in full blocks
// from a file and as soon as a pipe has no more; long lines counted to their end, not kept.
#include "input.hpp"

#include <cstring>

#include "scan.hpp"
#include "status.hpp"

namespace velunor::cli {

namespace {

constexpr std::size_t shown_characters = 32; // of a long line

bool leads(char c)
{
    return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
}

// Just after the last line break of `data[0, size)`, or 0.
std::size_t after_last_newline(const char* data, std::size_t size)
{
    const std::size_t at = std::string_view(data, size).rfind('\n');
    return at == std::string_view::npos ? 0 : at + 1;
}

} // namespace

input_stream::input_stream(int fd) : fd_(fd), kind_(platform::describe_input(fd)), position_(kind_.offset) {}

line_reader::line_reader(int fd, std::size_t block_size, std::size_t longest)
    : in_(fd), longest_(longest), block_(std::max(block_size, 4 * longest))
{}

bool line_reader::next(line_block& b)
{
    b.lines = {};
    b.long_one.reset();
    b.waits = false;
    if (long_)
        return skip_long_line(b);
    if (in_.ended())
        return false;
    return fill(b);
}

bool input_stream::read_more(char* data, std::size_t size, std::size_t& got)
{
    for (;;) {
        if (platform::stop_signal() != 0 || cancelled_) {
            stopped_ = end_ = true;
            return false;
        }
        // A pipe's reads wait in short steps, so that a stop is seen while nothing arrives.
        if (!kind_.file && !platform::readable(fd_, 100))
            continue;
        const auto status = platform::read_some(fd_, data, size, got, error_);
        if (status == platform::io_status::failed) {
            end_ = true;
            return false;
        }
        if (status == platform::io_status::end) {
            end_ = true;
            std::uint64_t now = 0;
            // A file that stated a size and ended short of it, or is now shorter than what was read of it.
            changed_ = kind_.file && kind_.size > 0 &&
                       (position_ < kind_.size || (platform::size_now(fd_, now) && now < position_));
            return false;
        }
        if (got == 0)
            continue; // interrupted: the loop's first test tells whether by a stop
        position_ += got;
        return true;
    }
}

// A byte-order mark at the start of the input is no part of its first line.
void line_reader::take_byte_order_mark(char* data, std::size_t& got)
{
    static constexpr char mark[] = "\xEF\xBB\xBF";
    std::size_t same = 0;
    while (same < got && same < 3 && data[same] == mark[same])
        ++same;
    if (same == 3) {
        std::memmove(data, data + 3, got - 3);
        got -= 3;
        at_start_ = false;
        byte_order_mark_ = true;
    } else if (same < got) {
        at_start_ = false;
    } // else all so far is the mark's beginning: the next read decides
}

// The unfinished line first, then what comes, to a full block or, from a pipe, to the point where it has no
// more for now.
bool line_reader::fill(line_block& b)
{
    if (b.bytes.size() < block_)
        b.bytes.resize(block_);
    char* const data = b.bytes.data();
    if (!carry_.empty()) // an empty vector's data() may be null, which memcpy must not get
        std::memcpy(data, carry_.data(), carry_.size());
    std::size_t filled = carry_.size();
    bool whole_line = std::memchr(data, '\n', filled) != nullptr;
    carry_.clear();
    while (!in_.ended() && filled < block_) {
        if (whole_line && in_.has_none_now()) {
            b.waits = true;
            break;
        }
        std::size_t got = 0;
        if (!in_.read_more(data + filled, block_ - filled, got))
            break;
        const std::size_t before = filled;
        filled += got;
        if (at_start_) {
            take_byte_order_mark(data, filled);
            whole_line = std::memchr(data, '\n', filled) != nullptr;
        } else {
            whole_line = whole_line || std::memchr(data + before, '\n', filled - before) != nullptr;
        }
    }
    if (in_.stopped())
        return false;
    const bool end = in_.ended();
    std::size_t cut = after_last_newline(data, filled);
    const std::string_view tail(data + cut, filled - cut);
    if (!end || (!in_.changed() && in_.error() == 0)) { // at the end, the last line needs no line break
        // (A carriage return whose line feed has not come yet is no part of the line.)
        if (tail.size() - (tail.ends_with('\r') ? 1 : 0) > longest_)
            begin_long_line(tail); // too long to keep: read on to its end
        else if (end)
            cut = filled;
        else
            carry_.assign(tail.begin(), tail.end());
    } // else a line cut short by a change or an error: no line
    b.lines = std::string_view(data, cut);
    if (cut == 0 && long_)
        return skip_long_line(b);
    return cut > 0;
}

long_line long_line_of(std::string_view line)
{
    long_line l;
    std::size_t characters = 0, size = 0;
    for (; size < line.size(); ++size)
        if (leads(line[size]) && ++characters > shown_characters)
            break;
    l.prefix.assign(line.data(), size);
    l.bytes = line.size();
    for (char c : line)
        l.characters += leads(c);
    return l;
}

void line_reader::begin_long_line(std::string_view start)
{
    long_.emplace();
    count_long_line(start);
}

void line_reader::count_long_line(std::string_view part)
{
    long_->bytes += part.size();
    for (char c : part) {
        long_->characters += leads(c);
        if (long_->characters <= shown_characters) // its prefix, whichever read its characters came in
            long_->prefix.push_back(c);
    }
    if (!part.empty())
        long_cr_ = part.back() == '\r';
}

// Reads on to the long line's end, keeping only its counts, then hands it on alone.
bool line_reader::skip_long_line(line_block& b)
{
    if (b.bytes.size() < block_)
        b.bytes.resize(block_);
    while (!in_.ended()) {
        std::size_t got = 0;
        if (!in_.read_more(b.bytes.data(), block_, got))
            break;
        const std::string_view part(b.bytes.data(), got);
        const std::size_t newline = part.find('\n');
        count_long_line(part.substr(0, newline));
        if (newline != std::string_view::npos) {
            carry_.assign(part.begin() + static_cast<std::ptrdiff_t>(newline) + 1, part.end());
            break;
        }
    }
    if (in_.stopped() || in_.changed() || in_.error() != 0) { // a line cut short is no line
        long_.reset();
        return false;
    }
    if (long_cr_) {                               // a CR LF line end is no part of the line
        if (long_->prefix.size() == long_->bytes) // a line of few characters is all prefix
            long_->prefix.pop_back();
        --long_->bytes;
        --long_->characters;
    }
    b.long_one = std::move(long_);
    long_.reset();
    b.waits = !in_.ended() && in_.has_none_now();
    return true;
}

block_reader::block_reader(int fd, std::size_t block_size) : in_(fd), block_(std::max<std::size_t>(block_size, 64)) {}

bool block_reader::next(byte_block& b)
{
    b.waits = false;
    const std::size_t room = block_ + carry_.size();
    if (b.bytes.size() < room)
        b.bytes.resize(room);
    char* const data = b.bytes.data();
    if (!carry_.empty())
        std::memcpy(data, carry_.data(), carry_.size());
    const std::size_t first = has_context_ ? 1 : 0;
    std::size_t filled = carry_.size(), cut = first;
    for (;;) {
        while (!in_.ended() && filled < room) {
            // Something to hand on, and a pipe with nothing more for now: hand it on rather than wait.
            if (filled > first && in_.has_none_now() && idnumber::undecided_from({data + first, filled - first}) > 0) {
                b.waits = true;
                break;
            }
            std::size_t got = 0;
            if (!in_.read_more(data + filled, room - filled, got))
                break;
            filled += got;
        }
        if (in_.stopped())
            return false;
        cut = in_.ended() ? filled : first + idnumber::undecided_from({data + first, filled - first});
        if (cut > first || in_.ended())
            break;
        b.waits = false; // nothing decided yet: a pipe is waited for
    }
    b.first = first;
    b.size = cut;
    b.offset = offset_;
    offset_ += cut - first;
    if (in_.ended()) {
        carry_.clear();
        has_context_ = false;
    } else {
        // The byte before the cut as context, and the undecided bytes after it.
        carry_.assign(data + cut - 1, data + filled);
        has_context_ = true;
    }
    return cut > first;
}

std::optional<std::vector<input_source>> open_inputs(const std::vector<std::string>& names,
                                                     const input_source& standard_input, idnumber::language l)
{
    std::vector<input_source> files;
    for (const std::string& name : names) {
        if (name == "-") {
            files.push_back(standard_input);
            continue;
        }
        int error = 0;
        const int fd = platform::open_input(name.c_str(), error);
        if (fd < 0) {
            diagnose(idnumber::say(l, "--input: cannot open {name}: {error}",
                                   {{"name", "'" + name + "'"}, {"error", std::strerror(error)}}));
            close_inputs(files);
            return std::nullopt;
        }
        files.push_back({fd, "'" + name + "'"});
    }
    return files;
}

void close_inputs(const std::vector<input_source>& files)
{
    for (const input_source& f : files)
        if (f.fd != 0)
            platform::close_input(f.fd);
}

} // namespace velunor::cli
