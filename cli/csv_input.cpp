// A CSV input read as a stream of bytes: the header row held to find the column, then each record's bytes handed
// on as they came but the column's field, which is held and handed on as a value.
#include "csv_input.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "output.hpp"
#include "platform.hpp"
#include "status.hpp"

namespace velunor::cli {

namespace {

// The UTF-8 byte order mark; end_header takes it off the first column's name, so that a search by
// name can match, while the header's bytes are handed on with it.
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

} // namespace

// A word of digits alone is a position counted from 1, so "007" is the seventh column and a column
// named "2024" must be given by its position. Returns false for an empty word and for zero.
bool parse_csv_column(std::string_view word, csv_column& column)
{
    column = {};
    if (word.empty())
        return false;
    if (std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        std::size_t n = 0;
        for (char c : word) {
            // Stopping early leaves a number still above 2^40, which end_header then refuses as
            // beyond the header's columns.
            if (n > (std::size_t{1} << 40)) // a position no row has; kept from overflowing
                break;
            n = n * 10 + static_cast<std::size_t>(c - '0');
        }
        column.position = n;
        return n > 0;
    }
    column.name = std::string(word);
    return true;
}

// Writes a new value in the field's place, keeping its bytes where it can. With raw "12x" in
// quotes and the value 12X, the positions are 1, 2 and 3: the opening quote and 12 are copied, X
// is written, and the closing quote follows from position 4.
void put_csv_field(writer& out, const csv_field& field, std::string_view value)
{
    const std::string_view was = field.value;
    // Patching relies on one position in `at` for each byte of the old value, so a different
    // length means writing the field anew.
    bool in_place = value.size() == was.size();
    for (std::size_t i = 0; in_place && i < value.size(); ++i)
        if (value[i] != was[i] && (value[i] == '"' || was[i] == '"'))
            in_place = false; // a quote's bytes are not one for one
    if (in_place) {
        // Every byte as it came but those of the characters that changed, each of which was one byte.
        std::size_t from = 0;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == was[i])
                continue;
            out.put(std::string_view(field.raw).substr(from, field.at[i] - from));
            out.put(value[i]);
            from = field.at[i] + 1;
        }
        out.put(std::string_view(field.raw).substr(from));
        return;
    }
    // A field that came in quotes keeps them even if the new value does not need them.
    const bool quote = field.raw.starts_with('"') || value.find_first_of(",\"\r\n") != std::string_view::npos;
    if (!quote) {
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

csv_reader::csv_reader(int fd, csv_column column, bool pass_bytes)
    : fd_(fd), column_(std::move(column)), pass_bytes_(pass_bytes)
{}

// Returns false so that a caller can return the call itself. feed also returns false when the sink
// will not go on, and then no message is set.
bool csv_reader::fail(std::string message)
{
    message_ = std::move(message);
    return false;
}

// The field's line is not reset here: feed sets it at the record's first byte, before the field
// starts.
void csv_reader::start_target()
{
    in_target_ = true;
    pending_cr_ = false;
    target_field_.value.clear();
    target_field_.raw.clear();
    target_field_.at.clear();
}

// A character of the field being read, which took the last `raw_bytes` bytes of the field's bytes (2 for a doubled
// quote).
void csv_reader::add(char c, std::size_t raw_bytes)
{
    if (header_) {
        header_value_.push_back(c);
        return;
    }
    csv_field& f = target_field_;
    // The raw bytes must be in f.raw before this call. After the four raw bytes "a"" a doubled
    // quote gives 4 - 2 = 2, the position of its first byte. `at` and `value` grow together, so
    // they keep the same length.
    f.at.push_back(static_cast<std::uint32_t>(f.raw.size() - raw_bytes));
    f.value.push_back(c);
}

// The end of a field, at a separator or (record_end) at its record's end, where a CR before the line feed is the
// line end's, not the value's.
bool csv_reader::end_field(csv_sink& sink, bool record_end)
{
    if (header_) {
        // The CR was added as part of the name before the line feed showed it to be the line's
        // end.
        if (record_end && pending_cr_ && !header_value_.empty())
            header_value_.pop_back();
        header_names_.push_back(std::move(header_value_));
        // A moved-from string's content is unspecified, so it is cleared before the next name is
        // gathered.
        header_value_.clear();
        pending_cr_ = false;
        return true;
    }
    if (!in_target_)
        return true;
    in_target_ = false;
    csv_field& f = target_field_;
    const bool cr = record_end && pending_cr_;
    // The character goes from all three together, or the positions would no longer match the
    // value. It is the last raw byte, as feed has already taken off the line feed.
    if (cr) {
        f.value.pop_back();
        f.at.pop_back();
        f.raw.pop_back();
    }
    pending_cr_ = false;
    sink.field(f);
    // The CR left the field's raw bytes, so it is handed on after the field; the line feed follows
    // with the next bytes passed, and the line end comes out as it came in.
    if (cr && pass_bytes_)
        sink.pass("\r");
    return true;
}

bool csv_reader::end_record(csv_sink& sink)
{
    // field_ counts the separators seen: "a,b" ends with 1, so a target of 2 was not reached. The
    // header row also ends here with header_ still set, as end_header runs afterwards, and so is
    // not reported as short.
    if (!header_ && field_ < target_)
        sink.no_field(target_field_.line);
    field_ = 0;
    state_ = state::field_start;
    in_record_ = false;
    return true;
}

// The header read: the column found by its name or position, and the row handed on as it came.
bool csv_reader::end_header(csv_sink& sink)
{
    header_ = false;
    if (!header_names_.empty() && header_names_.front().starts_with(byte_order_mark))
        header_names_.front().erase(0, byte_order_mark.size());
    const std::size_t columns = header_names_.size();
    // A position other than 0 means the column was chosen by number; otherwise the names are
    // compared byte for byte. Either way target_ counts from 0, while positions in messages count
    // from 1.
    if (column_.position != 0) {
        if (column_.position > columns)
            return fail(
                columns == 1
                    ? idnumber::say(message_language(), "--column {position}: the header row has {count} column",
                                    {{"position", std::to_string(column_.position)}, {"count", "1"}})
                    : idnumber::say(
                          message_language(), "--column {position}: the header row has {count} columns",
                          {{"position", std::to_string(column_.position)}, {"count", std::to_string(columns)}}));
        target_ = column_.position - 1;
    } else {
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < columns; ++i)
            if (header_names_[i] == column_.name)
                found.push_back(i + 1);
        if (found.empty()) {
            std::string names;
            // The message lists at most ten names; a header of 12 columns shows ten and then the
            // dots.
            for (std::size_t i = 0; i < columns && i < 10; ++i)
                names.append(i == 0 ? "" : ", ").append(visible(header_names_[i]));
            if (columns > 10)
                names.append(", ...");
            return fail(idnumber::say(message_language(),
                                      "--column: no column of the header row is named {name} (its columns: {names})",
                                      {{"name", "'" + column_.name + "'"}, {"names", names}}));
        }
        if (found.size() > 1)
            return fail(idnumber::say(message_language(),
                                      "--column: {count} columns of the header row are named {name} (columns {first} "
                                      "and {second}): give the column's number",
                                      {{"count", std::to_string(found.size())},
                                       {"name", "'" + column_.name + "'"},
                                       {"first", std::to_string(found[0])},
                                       {"second", std::to_string(found[1])}}));
        target_ = found.front() - 1;
    }
    // The raw row still has its byte order mark, quotes and line end, so it goes out unchanged.
    if (pass_bytes_)
        sink.pass(header_raw_);
    header_raw_.clear();
    header_raw_.shrink_to_fit();
    header_names_.clear();
    return true;
}

// Runs the CSV states over one chunk. The state, field number and held field are members, so a
// chunk may end anywhere, even between a CR and its line feed or between two quotes. With the
// second column as target, "a,110,b" is handed on as the bytes "a,", the field 110 and the bytes
// ",b".
bool csv_reader::feed(std::string_view chunk, csv_sink& sink)
{
    const char* const begin = chunk.data();
    const char* const end = begin + chunk.size();
    const char* pass_from = begin; // the bytes from here on are handed on, outside the column's field
    const auto hand_on = [&](const char* to) {
        if (pass_bytes_ && !header_ && !in_target_ && to > pass_from)
            sink.pass(std::string_view(pass_from, static_cast<std::size_t>(to - pass_from)));
    };
    for (const char* p = begin; p < end; ++p) {
        const char c = *p;
        // finish uses this to tell an input with no bytes from a header row without a line end.
        start_ = false;
        if (header_) {
            if (header_raw_.size() >= longest_header)
                return fail(idnumber::say(message_language(), "the header row is longer than {size} MiB: is this CSV?",
                                          {{"size", std::to_string(longest_header >> 20)}}));
            header_raw_.push_back(c);
        } else if (in_target_) {
            // Without a bound, a quote that is not closed would take the rest of the input into
            // this one field.
            if (target_field_.value.size() >= longest_field)
                return fail(idnumber::say(
                    message_language(), "line {line}: the column's field is longer than {size} MiB, which no number is",
                    {{"line", std::to_string(target_field_.line)}, {"size", std::to_string(longest_field >> 20)}}));
            // The byte is held before its meaning is known, so the branches below take it off
            // again when it proves to be a separator, a line feed or a byte to be read a second
            // time.
            target_field_.raw.push_back(c);
        }
        switch (state_) {
        case state::field_start:
            if (!in_record_) {
                in_record_ = true;
                // The line where the record begins, which stays right for messages when a quoted
                // field runs over several lines.
                target_field_.line = line_;
            }
            if (!header_ && field_ == target_) {
                // Must come before start_target, which sets in_target_ and so makes hand_on do
                // nothing.
                hand_on(p);
                start_target();
                // The push at the top of the loop was skipped for this byte, as the target had not
                // started then.
                target_field_.raw.push_back(c);
            }
            // A quote opens a quoted field only as its first byte; further on in an unquoted one
            // it is an ordinary character.
            if (c == '"') {
                state_ = state::quoted;
                break;
            }
            state_ = state::unquoted;
            // The first byte may itself be a separator or a line feed, which ends an empty field.
            [[fallthrough]];
        case state::unquoted:
            if (c == ',') {
                // end_field clears in_target_, so it is saved for the test after the call.
                const bool was_target = in_target_;
                if (in_target_)
                    target_field_.raw.pop_back();
                end_field(sink, false);
                // The separator is not part of the field and is handed on with the bytes that
                // follow it.
                if (was_target)
                    pass_from = p;
                ++field_;
                state_ = state::field_start;
                break;
            }
            if (c == '\n') {
                const bool was_target = in_target_;
                if (in_target_)
                    target_field_.raw.pop_back();
                end_field(sink, true);
                if (was_target)
                    pass_from = p;
                end_record(sink);
                ++line_;
                if (header_) {
                    if (!end_header(sink))
                        return false;
                    // end_header has already handed on the header up to and including this line
                    // feed.
                    pass_from = p + 1;
                }
                break;
            }
            if (header_ || in_target_) {
                add(c, 1);
                // Only a CR directly before the line feed belongs to the line end, so another
                // character clears the mark.
                pending_cr_ = c == '\r';
            }
            break;
        case state::quoted:
            if (c == '"') {
                state_ = state::quote_in_quoted;
                break;
            }
            // Line feeds inside quotes count as well, so line numbers are those of the input and
            // not of its records.
            if (c == '\n')
                ++line_;
            if (header_ || in_target_) {
                add(c, 1);
                // A CR inside quotes is the value's, even when the closing quote and a line feed
                // come next.
                pending_cr_ = false;
            }
            break;
        case state::quote_in_quoted:
            if (c == '"') { // a doubled quote: one in the value
                state_ = state::quoted;
                if (header_ || in_target_) {
                    add('"', 2);
                    pending_cr_ = false;
                }
                break;
            }
            // The quote closed the field; what follows before a separator is read as the value's too.
            state_ = state::unquoted;
            // The byte is read again as unquoted, so its raw copy is dropped here, or it would be
            // held twice. A quoted "ab" followed by c gives the value abc.
            --p;
            if (header_)
                header_raw_.pop_back();
            else if (in_target_)
                target_field_.raw.pop_back();
            break;
        }
    }
    // The rest of the chunk is handed on now, as its buffer may be reused. If the column's field
    // is still open nothing is passed, for its bytes are held in target_field_.
    hand_on(end);
    // The sink is asked once for each chunk, so it may still be given later records of the chunk
    // in which it wanted to stop.
    return sink.go_on();
}

// The input's end: a last record without its line end is a record.
bool csv_reader::finish(csv_sink& sink)
{
    if (in_record_) {
        // No line feed was seen, so a CR at the very end stays in the value.
        end_field(sink, false);
        end_record(sink);
    }
    // The header is still unread here only if its row had no line end; an input with no bytes at
    // all succeeds with nothing handed on.
    if (header_ && !start_)
        return end_header(sink);
    return true;
}

bool csv_reader::run_text(std::string_view bytes, csv_sink& sink, std::size_t chunk)
{
    // A chunk of 0 means the whole text at once, and the step is kept at 1 or more so that the
    // loop moves forward.
    if (chunk == 0)
        chunk = std::max<std::size_t>(bytes.size(), 1);
    for (std::size_t at = 0; at < bytes.size(); at += chunk)
        if (!feed(bytes.substr(at, chunk), sink))
            return false;
    return finish(sink);
}

// Reads the descriptor until its end, a stop, a failed read, a message from fail or a sink that
// will not go on. Only the end leads to finish, so a record cut off by a stop is not ended as if
// it were whole.
bool csv_reader::run(csv_sink& sink)
{
    const platform::input_kind kind = platform::describe_input(fd_);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        if (platform::stop_signal() != 0)
            return false;
        // For an input that is not a file, the sink is told once that nothing is waiting, and then
        // the wait goes on in short turns so that a stop is noticed between them.
        if (!kind.file && !platform::readable(fd_, 0)) {
            sink.idle();
            while (!platform::readable(fd_, 100))
                if (platform::stop_signal() != 0)
                    return false;
        }
        std::size_t got = 0;
        const auto status = platform::read_some(fd_, buffer.data(), buffer.size(), got, read_error_);
        if (status == platform::io_status::failed)
            return false;
        if (status == platform::io_status::end)
            return finish(sink);
        if (got == 0)
            continue; // interrupted: the loop's first test tells whether by a stop
        if (!feed(std::string_view(buffer.data(), got), sink))
            return false;
    }
}

} // namespace velunor::cli
