// Buffered output in large blocks, and rows as CSV, JSON lines or a JSON array.
#include "output.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include <nlohmann/json.hpp>

#include "platform.hpp"

namespace velunor::cli {

void detail::copy_long(char* at, const char* from, std::size_t n)
{
    std::memcpy(at, from, n);
}

void writer::flush()
{
    if (fd_ < 0)
        return;
    const std::string_view held = text();
    if (!held.empty() && ok()) {
        const auto status = platform::write_all(fd_, held.data(), held.size(), error_);
        if (status == platform::io_status::closed) {
            closed_ = true;
            error_ = 0;
        }
    }
    clear();
}

void writer::put_through(std::string_view text)
{
    if (fd_ < 0 || text.size() < room_) {
        put(text);
        return;
    }
    flush();
    if (!text.empty() && ok() &&
        platform::write_all(fd_, text.data(), text.size(), error_) == platform::io_status::closed) {
        closed_ = true;
        error_ = 0;
    }
}

void writer::grow(std::size_t size)
{
    const std::size_t held = static_cast<std::size_t>(at_ - buffer_.get());
    auto bigger = std::make_unique<char[]>(size);
    if (held > 0)
        std::memcpy(bigger.get(), buffer_.get(), held);
    buffer_ = std::move(bigger);
    size_ = size;
    at_ = buffer_.get() + held;
    room_ = size - held;
}

void writer::make_room(std::size_t size)
{
    if (fd_ >= 0) { // a stream writes out what it holds; a piece larger than the buffer gets a larger one
        flush();
        if (size > room_)
            grow(size);
        return;
    }
    grow(std::max(2 * size_, size_ + size));
}

row_writer::row_writer(writer& out, format f, std::vector<std::string_view> fields, bool header)
    : out_(out), format_(f), fields_(std::move(fields)), first_(header), begun_(!header)
{
    frame_room_ = 4;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        std::string key(i > 0 ? "," : ""); // appended: GCC 12 warns falsely on "," + std::string
        key.append(nlohmann::ordered_json(std::string(fields_[i])).dump()).push_back(':');
        keys_.push_back(std::move(key));
        frame_room_ += keys_.back().size() + detail::integer_room + 8;
    }
}

std::vector<std::string_view> field_names(std::span<const idnumber::field> fields)
{
    std::vector<std::string_view> names;
    for (const idnumber::field& f : fields)
        names.push_back(f.name);
    return names;
}

void put_summary(writer& out, format f, std::span<const std::string_view> codes,
                 std::span<const std::string_view> words, std::span<const std::uint64_t> counts)
{
    if (f == format::text) {
        for (std::size_t i = 0; i < counts.size(); ++i) {
            out.put(words[i]);
            out.put(' ');
            out.put(std::to_string(counts[i]));
            out.put('\n');
        }
        return;
    }
    row_writer summary(out, f, std::vector<std::string_view>(codes.begin(), codes.end()));
    row_out row(summary, 0);
    for (std::uint64_t n : counts)
        row.integer(static_cast<std::int64_t>(n));
    row.end();
    summary.finish();
}

void row_writer::begin()
{
    if (std::exchange(begun_, true))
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

using detail::put_bytes;

// RFC 4180: a field with a comma, a quote or a line break is quoted, its quotes doubled.
char* put_csv(char* at, std::string_view value)
{
    bool plain = true;
    for (char c : value) // not find_first_of: it searches the set once per character
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            plain = false;
            break;
        }
    if (plain)
        return put_bytes(at, value);
    *at++ = '"';
    for (char c : value) {
        if (c == '"')
            *at++ = '"';
        *at++ = c;
    }
    *at++ = '"';
    return at;
}

// Text that needs no escape is its own JSON string: printable ASCII but a quote or backslash, and the
// plainest UTF-8 (two bytes, or three outside the surrogates' and overlong lead bytes, as the names are).
// Anything else goes through nlohmann-json, which escapes it and gives input that is not UTF-8 U+FFFD
// rather than stopping the run.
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

// The room a row reserves: its frame and its texts, each byte of which may become a \u00XX escape (or a stray
// byte U+FFFD) and each list item a quoted string, and room for the cells put() of a usual row, whose texts are
// not counted beforehand.
std::size_t row_room(std::size_t frame, std::size_t text_bytes)
{
    constexpr std::size_t usual_cell_text = 256;
    return frame + 6 * (text_bytes + usual_cell_text);
}

} // namespace

row_out::row_out(row_writer& rows, std::size_t text_bytes)
    : rows_(rows), out_(rows.out_), csv_(rows.format_ == format::csv)
{
    rows_.begin();
    const std::size_t room = row_room(rows_.frame_room_, text_bytes);
    at_ = out_.reserve(room);
    end_ = at_ + room;
    if (csv_)
        return;
    if (rows_.format_ == format::json) {
        at_ = put_bytes(at_, rows_.first_ ? "\n" : ",\n");
        rows_.first_ = false;
    }
    *at_++ = '{';
}

row_out::row_out(row_writer& rows, writer& out, std::size_t first_field, std::size_t text_bytes)
    : rows_(rows), out_(out), csv_(rows.format_ == format::csv), field_(first_field)
{
    const std::size_t room = row_room(rows_.frame_room_, text_bytes);
    at_ = out_.reserve(room);
    end_ = at_ + room;
}

// What the row holds so far goes into the output (a stream may write it out), and room is reserved after it.
void row_out::make_room(std::size_t text_bytes)
{
    out_.commit(at_);
    const std::size_t room = row_room(rows_.frame_room_, text_bytes);
    at_ = out_.reserve(room);
    end_ = at_ + room;
}

void row_out::text(std::string_view s)
{
    next();
    at_ = csv_ ? put_csv(at_, s) : rows_.put_json_string(at_, s);
}

void row_out::integer(std::int64_t n)
{
    next();
    at_ = std::to_chars(at_, at_ + detail::integer_room, n).ptr;
}

void row_out::list(std::string_view s)
{
    next();
    if (csv_) {
        at_ = put_csv(at_, s);
        return;
    }
    *at_++ = '[';
    for (bool first = true; !s.empty(); first = false) {
        const auto semi = s.find(';');
        if (!first)
            *at_++ = ',';
        at_ = rows_.put_json_string(at_, s.substr(0, semi));
        s = semi == std::string_view::npos ? std::string_view{} : s.substr(semi + 1);
    }
    *at_++ = ']';
}

void row_out::end()
{
    if (!csv_)
        *at_++ = '}';
    if (rows_.format_ != format::json)
        *at_++ = '\n';
    out_.commit(at_);
}

char* row_writer::put_json_string(char* at, std::string_view value)
{
    if (needs_no_escape(value)) {
        *at++ = '"';
        at = put_bytes(at, value);
        *at++ = '"';
        return at;
    }
    scratch_ = nlohmann::ordered_json(std::string(value))
                   .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return put_bytes(at, scratch_);
}

void row_writer::finish()
{
    begin();
    if (format_ == format::json)
        out_.put(first_ ? "]\n" : "\n]\n");
}

namespace {

// The UTF-8 sequence at `text[i]`: its length, and whether it may be shown as it is; a byte that begins none
// is one byte not shown.
struct sequence {
    std::size_t length;
    bool shown;
};

sequence sequence_at(std::string_view text, std::size_t i)
{
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const auto follows = [&](std::size_t k) { return i + k < text.size() && (at(k) & 0xc0) == 0x80; };
    const unsigned char c = at(0);
    if (c < 0x80)
        return {1, c >= 0x20 && c < 0x7f && c != '\\'};
    if (c >= 0xc2 && c <= 0xdf && follows(1))
        return {2, !(c == 0xc2 && at(1) < 0xa0)}; // U+0080-U+009F: the C1 controls
    if (c >= 0xe0 && c <= 0xef && follows(1) && follows(2)) {
        const std::uint32_t cp = (c & 0x0fu) << 12 | (at(1) & 0x3fu) << 6 | (at(2) & 0x3fu);
        if (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))
            return {1, false}; // overlong, or a surrogate: no character
        // Marks that reorder or hide what follows: LRM, RLM, the embeddings and overrides, the isolates.
        const bool mark =
            cp == 0x200e || cp == 0x200f || (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069);
        return {3, !mark};
    }
    if (c >= 0xf0 && c <= 0xf4 && follows(1) && follows(2) && follows(3)) {
        const std::uint32_t cp = (c & 0x07u) << 18 | (at(1) & 0x3fu) << 12 | (at(2) & 0x3fu) << 6 | (at(3) & 0x3fu);
        if (cp >= 0x10000 && cp <= 0x10ffff)
            return {4, true};
    }
    return {1, false};
}

template <class Put>
void escape_visible(std::string_view text, Put&& put)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::size_t plain = 0; // the start of the run not yet put
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') { // the common case first
            ++i;
            continue;
        }
        const sequence s = sequence_at(text, i);
        if (s.shown) {
            i += s.length;
            continue;
        }
        put(text.substr(plain, i - plain));
        if (c == '\\') {
            put("\\\\");
        } else {
            for (std::size_t k = 0; k < s.length; ++k) { // each byte of a control, a mark, or one stray byte
                const auto b = static_cast<unsigned char>(text[i + k]);
                const char escape[4] = {'\\', 'x', hex[b >> 4], hex[b & 15]};
                put(std::string_view(escape, 4));
            }
        }
        i += s.length;
        plain = i;
    }
    put(text.substr(plain));
}

} // namespace

void put_visible(writer& out, std::string_view text)
{
    escape_visible(text, [&](std::string_view part) { out.put(part); });
}

std::string visible(std::string_view text)
{
    std::string out;
    escape_visible(text, [&](std::string_view part) { out.append(part); });
    return out;
}

} // namespace velunor::cli
