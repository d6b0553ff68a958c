// Buffered output in large blocks, and rows as CSV, JSON lines or a JSON array.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rows.hpp"

namespace velunor::cli {

enum class format { text, csv, jsonl, json };

namespace detail {

// memcpy, out of line: inlined where the compiler knows a source's size, GCC warns of copies past it on paths
// that lengths never take.
void copy_long(char* at, const char* from, std::size_t n);

// A short piece copied with fixed-size moves the compiler inlines, two overlapping ones for most lengths: a
// row is some twenty pieces of a few bytes, and a few made once, where a call to memcpy for each costs more
// than the copying.
inline char* put_bytes(char* at, std::string_view text)
{
    const std::size_t n = text.size();
    const char* from = text.data();
    if (n > 128)
        copy_long(at, from, n);
    else if (n > 32) {
        for (std::size_t i = 0; i + 16 < n; i += 16)
            std::memcpy(at + i, from + i, 16);
        std::memcpy(at + n - 16, from + n - 16, 16);
    } else if (n >= 16) {
        std::memcpy(at, from, 16);
        std::memcpy(at + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(at, from, 8);
        std::memcpy(at + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(at, from, 4);
        std::memcpy(at + n - 4, from + n - 4, 4);
    } else if (n > 0) {
        at[0] = from[0];
        at[n / 2] = from[n / 2];
        at[n - 1] = from[n - 1];
    }
    return at + n;
}

inline constexpr std::size_t integer_room = 24; // the longest 64-bit integer's characters, and more

} // namespace detail

// Standard output in blocks; after a closed pipe or a write error it stops writing and says which.
class writer {
public:
    // With `bom`, the first CSV written begins with a UTF-8 byte-order mark, for spreadsheets that need one.
    explicit writer(int fd, bool bom = false) : fd_(fd), bom_(bom) { grow(capacity); }
    // Into memory only, never flushed: one thread's part of the output, written later by the caller.
    writer() : fd_(-1), bom_(false) { grow(capacity); }
    writer(const writer&) = delete;
    writer& operator=(const writer&) = delete;

    // The bytes go into a buffer of their own (no std::string's checks per call): most calls are a few bytes.
    void put(std::string_view text)
    {
        if (text.empty()) // an empty view's data() may be null, which memcpy must not get
            return;
        if (text.size() > room_)
            make_room(text.size());
        at_ = detail::put_bytes(at_, text);
        room_ -= text.size();
    }
    void put(char c)
    {
        if (room_ == 0)
            make_room(1);
        *at_++ = c;
        --room_;
    }
    // Room for at least `size` bytes at the returned place, to be written through a pointer of the caller's own and
    // then ended by commit(): a row's many small pieces without a load and store of the writer's state for each.
    char* reserve(std::size_t size)
    {
        if (size > room_)
            make_room(size);
        return at_;
    }
    void commit(char* end)
    {
        room_ -= static_cast<std::size_t>(end - at_);
        at_ = end;
    }
    void flush();
    // A large piece made elsewhere (a block's rows): written out as it is after what is held, not copied.
    void put_through(std::string_view text);
    // A memory writer's text so far, and emptying it while keeping its capacity.
    std::string_view text() const { return {buffer_.get(), static_cast<std::size_t>(at_ - buffer_.get())}; }
    void clear()
    {
        room_ += static_cast<std::size_t>(at_ - buffer_.get());
        at_ = buffer_.get();
    }

    // Whether a byte-order mark is still to be written; true once at most.
    bool take_bom() { return std::exchange(bom_, false); }

    bool ok() const { return !closed_ && error_ == 0; }
    bool closed() const { return closed_; }
    int error() const { return error_; }

private:
    static constexpr std::size_t capacity = 1 << 16; // a pipe's worth; more gained nothing measurable
    void make_room(std::size_t size);                // flushes a stream's buffer, or grows a memory writer's
    void grow(std::size_t size);
    int fd_;
    bool bom_;
    std::unique_ptr<char[]> buffer_;
    std::size_t size_ = 0; // of the buffer
    char* at_ = nullptr;   // the end of what is in it
    std::size_t room_ = 0; // left after at_
    bool closed_ = false;
    int error_ = 0;
};

class row_out;

// Rows under a header of field names; text rows are the caller's own lines.
class row_writer {
public:
    // Without `header`, rows that continue others: no CSV header, no '[', and each JSON row after a comma.
    row_writer(writer& out, format f, std::vector<std::string_view> fields, bool header = true);
    // The CSV header or the JSON array's '[', once: before the first row, or at finish() when there is none.
    void begin();
    bool begun() const { return begun_; }
    // Closes a JSON array; call once after the last row.
    void finish();
    // Whether no row has been written yet, and from now on one has (rows written elsewhere follow).
    bool take_first() { return std::exchange(first_, false); }

private:
    friend class row_out;
    char* put_json_string(char* at, std::string_view value);

    writer& out_;
    format format_;
    std::vector<std::string_view> fields_;
    std::vector<std::string> keys_; // each field's name in JSON with its colon, after a comma but the first's
    std::size_t frame_room_ = 0;    // the most a row takes beside its texts: keys, separators, numbers, literals
    std::string scratch_;
    bool first_ = true;
    bool begun_;
};

// The names of a library row's fields, for a row_writer.
std::vector<std::string_view> field_names(std::span<const idnumber::field> fields);

// A run's counts: in text a line "WORD COUNT" each, the words in the reader's language; in the other formats
// one row of the counts under their codes.
void put_summary(writer& out, format f, std::span<const std::string_view> codes,
                 std::span<const std::string_view> words, std::span<const std::uint64_t> counts);

// One row written straight into the output, a cell at a time in the order of the fields: each call puts the
// field's separator (CSV) or key (JSON) and then its value. Absent is empty in CSV and null in JSON; text is
// the input's, quoted or escaped as it needs; plain text is the library's own (digits, dates, codes, names: no
// quote, comma, backslash, line break or control character), written as it is; a list is ';'-separated, as it
// is in CSV and an array in JSON.
class row_out {
public:
    // `text_bytes`: at least the bytes of the texts, lists and pieces the row will hold beside the cells put():
    // each of those makes room for its own.
    row_out(row_writer& rows, std::size_t text_bytes);
    // A part of a row, its cells from `first_field` on, into `out`: cells that many rows share, made once and
    // then put into each by piece(). Ended by end_part().
    row_out(row_writer& rows, writer& out, std::size_t first_field, std::size_t text_bytes);
    row_out(const row_out&) = delete;
    row_out& operator=(const row_out&) = delete;

    void none()
    {
        next();
        if (!csv_)
            at_ = detail::put_bytes(at_, "null");
    }
    void text(std::string_view s);
    void plain(std::string_view s)
    {
        next();
        if (!csv_)
            *at_++ = '"';
        at_ = detail::put_bytes(at_, s);
        if (!csv_)
            *at_++ = '"';
    }
    void plain_or_none(std::string_view s) { s.empty() ? none() : plain(s); }
    void integer(std::int64_t n);
    void boolean(bool b)
    {
        next();
        at_ = detail::put_bytes(at_, b ? std::string_view("true") : std::string_view("false"));
    }
    void list(std::string_view s);
    // A library row's cell, by its type.
    void put(const idnumber::cell& c)
    {
        if (static_cast<std::size_t>(end_ - at_) < rows_.frame_room_ + 6 * c.text.size()) [[unlikely]]
            make_room(c.text.size());
        if (!c.present)
            return none();
        switch (c.type) {
        case idnumber::cell_type::text:
            return text(c.text);
        case idnumber::cell_type::plain:
            return plain(c.text);
        case idnumber::cell_type::integer:
            if (c.text.empty())
                return integer(c.number);
            next(); // its digits as the library wrote them, unquoted in every format
            at_ = detail::put_bytes(at_, c.text);
            return;
        case idnumber::cell_type::boolean:
            return boolean(c.number != 0);
        case idnumber::cell_type::list:
            return list(c.text);
        }
    }
    // `fields` cells made as a part of a row for the same fields, copied as they are.
    void piece(std::string_view bytes, std::size_t fields)
    {
        at_ = detail::put_bytes(at_, bytes);
        field_ += fields;
    }
    // After the last cell: the row's end, and the row in the output.
    void end();
    // After a part's last cell: the part in its output.
    void end_part() { out_.commit(at_); }

private:
    // Room for a text of `text_bytes` and the rest of the row, after what the row holds so far.
    void make_room(std::size_t text_bytes);
    void next()
    {
        if (!csv_)
            at_ = detail::put_bytes(at_, rows_.keys_[field_]);
        else if (field_ > 0)
            *at_++ = ',';
        ++field_;
    }

    row_writer& rows_;
    writer& out_;
    bool csv_;
    char* at_;
    char* end_; // of the room reserved
    std::size_t field_ = 0;
};

// A library row's first `fields` cells as one row.
template <class Row>
void put_row(row_writer& rows, const Row& row, std::size_t fields)
{
    row_out out(rows, 0);
    for (std::size_t i = 0; i < fields; ++i)
        out.put(row.at(i));
    out.end();
}

// Text as it can be shown on a terminal: control characters (C0, DEL, C1, and the marks that reorder or
// hide text), bytes that are not UTF-8, and the backslash as escapes (\x1b, \\); the rest as it is.
void put_visible(writer& out, std::string_view text);
std::string visible(std::string_view text);

} // namespace velunor::cli
