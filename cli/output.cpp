// Buffered output in large blocks, rows as CSV, JSON lines or a JSON array, and progress on a terminal.
#include "output.hpp"

#include <charconv>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "platform.hpp"

namespace velunor::cli {

void writer::flush()
{
    if (fd_ < 0)
        return;
    if (!buffer_.empty() && ok()) {
        const auto status = platform::write_all(fd_, buffer_.data(), buffer_.size(), error_);
        if (status == platform::io_status::closed) {
            closed_ = true;
            error_ = 0;
        }
    }
    buffer_.clear();
}

row_writer::row_writer(writer& out, format f, std::vector<std::string_view> fields, bool header)
    : out_(out), format_(f), fields_(std::move(fields)), first_(header)
{
    if (!header)
        return;
    if (format_ == format::csv) {
        if (out_.take_bom())
            out_.put("\xEF\xBB\xBF");
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (i > 0)
                out_.put(',');
            out_.put(fields_[i]);
        }
        out_.put('\n');
    } else if (format_ == format::json) {
        out_.put('[');
    }
}

namespace {

// RFC 4180: a field with a comma, a quote or a line break is quoted, its quotes doubled.
void put_csv(writer& out, std::string_view value)
{
    bool plain = true;
    for (char c : value) // not find_first_of: it searches the set once per character
        plain &= c != ',' && c != '"' && c != '\r' && c != '\n';
    if (plain) {
        out.put(value);
        return;
    }
    out.put('"');
    for (char c : value) {
        if (c == '"')
            out.put('"');
        out.put(c);
    }
    out.put('"');
}

} // namespace

void row_writer::row(const std::vector<cell>& cells)
{
    if (format_ == format::csv) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0)
                out_.put(',');
            const cell& c = cells[i];
            switch (c.kind) {
            case cell::absent: break;
            case cell::text:
            case cell::list: put_csv(out_, c.str); break;
            case cell::integer: {
                char digits[24];
                const auto end = std::to_chars(digits, digits + sizeof digits, c.number).ptr;
                out_.put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
                break;
            }
            case cell::boolean: out_.put(c.number ? "true" : "false"); break;
            }
        }
        out_.put('\n');
        return;
    }
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < cells.size() && i < fields_.size(); ++i) {
        const cell& c = cells[i];
        auto& value = object[std::string(fields_[i])];
        switch (c.kind) {
        case cell::absent: value = nullptr; break;
        case cell::text: value = std::string(c.str); break;
        case cell::integer: value = c.number; break;
        case cell::boolean: value = c.number != 0; break;
        case cell::list: {
            value = nlohmann::ordered_json::array();
            std::string_view rest = c.str;
            while (!rest.empty()) {
                const auto semi = rest.find(';');
                value.push_back(std::string(rest.substr(0, semi)));
                rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
            }
            break;
        }
        }
    }
    // Input that is not UTF-8 gets U+FFFD in JSON rather than stopping the run.
    scratch_ = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    if (format_ == format::json) {
        out_.put(first_ ? "\n" : ",\n");
        first_ = false;
    }
    out_.put(scratch_);
    if (format_ == format::jsonl)
        out_.put('\n');
}

void row_writer::finish()
{
    if (format_ == format::json)
        out_.put(first_ ? "]\n" : "\n]\n");
}

progress::progress(bool enabled, std::string_view what, std::uint64_t total)
    : enabled_(enabled), what_(what), total_(total), start_(std::chrono::steady_clock::now()), last_(start_)
{
}

void progress::show(std::uint64_t done)
{
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200))
        return;
    last_ = now;
    shown_ = true;
    if (total_ > 0)
        std::fprintf(stderr, "\r%s %llu of %llu (%.0f%%)", what_.c_str(), static_cast<unsigned long long>(done),
                     static_cast<unsigned long long>(total_), 100.0 * static_cast<double>(done) / static_cast<double>(total_));
    else
        std::fprintf(stderr, "\r%s %llu", what_.c_str(), static_cast<unsigned long long>(done));
    std::fflush(stderr);
}

void progress::finish()
{
    if (shown_) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
    }
}

} // namespace velunor::cli
