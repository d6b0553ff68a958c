// Buffered output in large blocks, rows as CSV, JSON lines or a JSON array, and the run's own messages.
#include "output.hpp"

#include <charconv>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "platform.hpp"
#include "subcommands.hpp"

namespace velunor::cli {

void diagnose(const std::string& message)
{
    std::fprintf(stderr, "velunor-cli: %s\n", message.c_str());
}

int finish_output(writer& out, int status)
{
    out.flush();
    if (out.closed())
        return exit_closed;
    if (out.error() != 0) {
        diagnose(std::string("cannot write the output: ") + std::strerror(out.error()));
        return exit_usage;
    }
    return status;
}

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
    for (std::string_view f : fields_)
        keys_.push_back(nlohmann::ordered_json(std::string(f)).dump() + ':');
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

void put_integer(writer& out, std::int64_t value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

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
            case cell::absent:
                break;
            case cell::text:
            case cell::list:
                put_csv(out_, c.str);
                break;
            case cell::integer:
                put_integer(out_, c.number);
                break;
            case cell::boolean:
                out_.put(c.number ? "true" : "false");
                break;
            }
        }
        out_.put('\n');
        return;
    }
    // JSON: the object's frame written directly, its strings through put_json_string.
    if (format_ == format::json) {
        out_.put(first_ ? "\n" : ",\n");
        first_ = false;
    }
    out_.put('{');
    for (std::size_t i = 0; i < cells.size() && i < fields_.size(); ++i) {
        const cell& c = cells[i];
        if (i > 0)
            out_.put(',');
        out_.put(keys_[i]);
        switch (c.kind) {
        case cell::absent:
            out_.put("null");
            break;
        case cell::text:
            put_json_string(c.str);
            break;
        case cell::integer:
            put_integer(out_, c.number);
            break;
        case cell::boolean:
            out_.put(c.number ? "true" : "false");
            break;
        case cell::list: {
            out_.put('[');
            std::string_view rest = c.str;
            for (bool first = true; !rest.empty(); first = false) {
                const auto semi = rest.find(';');
                if (!first)
                    out_.put(',');
                put_json_string(rest.substr(0, semi));
                rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
            }
            out_.put(']');
            break;
        }
        }
    }
    out_.put('}');
    if (format_ == format::jsonl)
        out_.put('\n');
}

// Text that needs no escape is its own JSON string: printable ASCII but a quote or backslash, and the
// plainest UTF-8 (two bytes, or three outside the surrogates' and overlong lead bytes, as the names are).
// Anything else goes through nlohmann-json, which escapes it and gives input that is not UTF-8 U+FFFD
// rather than stopping the run.
namespace {

bool needs_no_escape(std::string_view value)
{
    const auto follows = [](unsigned char c) { return c >= 0x80 && c <= 0xbf; };
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\')
            continue;
        const std::size_t left = value.size() - i;
        const auto at = [&](std::size_t k) { return static_cast<unsigned char>(value[i + k]); };
        if (c >= 0xc2 && c <= 0xdf && left >= 2 && follows(at(1)))
            i += 1;
        else if (((c >= 0xe1 && c <= 0xec) || c == 0xee || c == 0xef) && left >= 3 && follows(at(1)) && follows(at(2)))
            i += 2;
        else
            return false;
    }
    return true;
}

} // namespace

void row_writer::put_json_string(std::string_view value)
{
    if (needs_no_escape(value)) {
        out_.put('"');
        out_.put(value);
        out_.put('"');
        return;
    }
    scratch_ = nlohmann::ordered_json(std::string(value))
                   .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    out_.put(scratch_);
}

void row_writer::finish()
{
    if (format_ == format::json)
        out_.put(first_ ? "]\n" : "\n]\n");
}

} // namespace velunor::cli
