// A CSV input (RFC 4180, a header row) read as a stream: one column's field of each record handed to the caller,
// every other byte handed on as it came, records of any length in bounded memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velunor::cli {

class writer;

// Which column: by its name in the header row, or by its position (1 the first).
struct csv_column {
    std::string name;
    std::size_t position = 0; // 0: by name
};

// A --column word: digits are a position (from 1), anything else a name; empty for a word that is neither.
bool parse_csv_column(std::string_view word, csv_column& column);

// The column's field of one record, as read: its value (quotes taken off, doubled quotes single) and the bytes it
// came as, with where each byte of the value began among them.
struct csv_field {
    std::string value;
    std::string raw;
    std::vector<std::uint32_t> at; // at[i]: value[i]'s first byte in raw
    std::uint64_t line = 0;        // the input's line on which the record begins, from 1 (the header's)
};

// The field's bytes with its value replaced by `value`: a value of the same length keeps the field's quoting
// byte for byte (a digit replaces a digit where it stood); another is quoted where it must be.
void put_csv_field(writer& out, const csv_field& field, std::string_view value);

// What the reader hands on, in input order.
class csv_sink {
public:
    virtual ~csv_sink() = default;
    // Bytes outside the column's field: the header row whole, the other fields, separators and line ends.
    virtual void pass(std::string_view bytes) = 0;
    // The column's field of a data record.
    virtual void field(const csv_field& field) = 0;
    // A data record that has no such field (fewer fields than the column's position), at its end.
    virtual void no_field(std::uint64_t line) = 0;
    // The input has nothing more for now (a pipe): whatever waits for the output may have it.
    virtual void idle() {}
    // False to stop reading (the output failed).
    virtual bool go_on() const { return true; }
};

// The column of each record of an input, from its header row on. Bytes are read as they come (a pipe's records
// are handed on as soon as they are whole); memory holds the header row and the column's field at most, each up
// to its bound, whatever the records' lengths.
class csv_reader {
public:
    static constexpr std::size_t longest_header = 1 << 20;
    static constexpr std::size_t longest_field = 1 << 20;

    // `pass_bytes` false: the bytes outside the column are not handed on (a caller that only reads the column).
    csv_reader(int fd, csv_column column, bool pass_bytes = true);

    // Reads the input to its end into `sink`; false on an error (message()), a stop (by a signal) or when the
    // sink said to stop.
    bool run(csv_sink& sink);
    // After a false run: what went wrong, as a message ("" when stopped or told to stop), and whether it was the
    // input's reading (an error of the system's) rather than its content.
    const std::string& message() const { return message_; }
    int read_error() const { return read_error_; }

    // Reads `bytes` as the whole input, `chunk` bytes at a time as reads would come (0: at once).
    bool run_text(std::string_view bytes, csv_sink& sink, std::size_t chunk = 0);

private:
    enum class state : std::uint8_t { field_start, unquoted, quoted, quote_in_quoted };
    bool feed(std::string_view chunk, csv_sink& sink);
    bool finish(csv_sink& sink);
    bool end_header(csv_sink& sink);
    void start_target();
    void add(char c, std::size_t raw_bytes);
    bool end_field(csv_sink& sink, bool record_end);
    bool end_record(csv_sink& sink);
    bool fail(std::string message);

    int fd_;
    csv_column column_;
    bool pass_bytes_;
    std::size_t target_ = 0; // the column's index, once the header is read
    state state_ = state::field_start;
    bool header_ = true;       // within the header row
    bool in_record_ = false;   // some byte of the current record has been read
    bool in_target_ = false;   // within the column's field of a data record
    bool pending_cr_ = false;  // the target's value ends with a CR read outside quotes (perhaps a line end's)
    bool start_ = true;        // nothing read yet: a byte-order mark may come
    std::size_t field_ = 0;    // the current field's index in its record
    std::uint64_t line_ = 1;   // the line being read
    std::string header_raw_;   // the header row as it came
    std::string header_value_; // the header field being read
    std::vector<std::string> header_names_;
    bool header_value_long_ = false;
    csv_field target_field_;
    std::string message_;
    int read_error_ = 0;
};

} // namespace velunor::cli
