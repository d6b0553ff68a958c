// Buffered output in large blocks, rows as CSV, JSON lines or a JSON array, and progress on a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velunor::cli {

enum class format { text, csv, jsonl, json };

// Standard output in blocks; after a closed pipe or a write error it stops writing and says which.
class writer {
public:
    explicit writer(int fd) : fd_(fd) { buffer_.reserve(capacity); }
    writer(const writer&) = delete;
    writer& operator=(const writer&) = delete;

    void put(std::string_view text)
    {
        buffer_.append(text);
        if (buffer_.size() >= capacity)
            flush();
    }
    void put(char c)
    {
        buffer_.push_back(c);
        if (buffer_.size() >= capacity)
            flush();
    }
    void flush();

    bool ok() const { return !closed_ && error_ == 0; }
    bool closed() const { return closed_; }
    int error() const { return error_; }

private:
    static constexpr std::size_t capacity = 1 << 16; // a pipe's worth; more gained nothing measurable
    int fd_;
    std::string buffer_;
    bool closed_ = false;
    int error_ = 0;
};

// One value of a row: absent (empty in CSV, null in JSON), text, a whole number, a truth value, or a
// ';'-separated list (as is in CSV, an array in JSON).
struct cell {
    enum kind_t { absent, text, integer, boolean, list } kind = absent;
    std::string_view str;
    std::int64_t number = 0;

    static cell none() { return {}; }
    static cell of(std::string_view s) { return {text, s, 0}; }
    static cell of_int(std::int64_t n) { return {integer, {}, n}; }
    static cell of_bool(bool b) { return {boolean, {}, b ? 1 : 0}; }
    static cell of_list(std::string_view s) { return {list, s, 0}; }
};

// Rows under a header of field names; text rows are the caller's own lines.
class row_writer {
public:
    row_writer(writer& out, format f, std::vector<std::string_view> fields);
    void row(const std::vector<cell>& cells);
    // Closes a JSON array; call once after the last row.
    void finish();

private:
    writer& out_;
    format format_;
    std::vector<std::string_view> fields_;
    std::string scratch_;
    bool first_ = true;
};

// Progress on standard error, shown only on a terminal and only once the work has run a second.
class progress {
public:
    progress(bool enabled, std::string_view what, std::uint64_t total);
    void tick(std::uint64_t done)
    {
        if (enabled_ && (done & 0xffff) == 0)
            show(done);
    }
    // The same, for work counted in large steps.
    void at(std::uint64_t done)
    {
        if (enabled_)
            show(done);
    }
    void finish();

private:
    void show(std::uint64_t done);
    bool enabled_;
    std::string what_;
    std::uint64_t total_;
    std::chrono::steady_clock::time_point start_, last_;
    bool shown_ = false;
};

} // namespace velunor::cli
