// The CSV column reader: every byte outside the column as it came, however the reads split the input; the column's
// values unquoted, with their lines; a rewritten field keeping its quoting; the header's column found or refused.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "csv_input.hpp"
#include "output.hpp"

namespace velunor::cli {
namespace {

// Writes the input back with each value of the column given by `change` (digits moved on by one, or as it is),
// and notes the values, their lines and the lines of records without the column.
struct rewriting_sink : csv_sink {
    writer out;
    // When false, values go back unchanged and the output must equal the input.
    bool shift_digits = true;
    std::vector<std::string> values;
    std::vector<std::uint64_t> lines, missing;

    void pass(std::string_view bytes) override { out.put(bytes); }
    void field(const csv_field& f) override
    {
        // Noted before the shift, so the tests compare the value as it was read.
        values.push_back(f.value);
        lines.push_back(f.line);
        std::string changed = f.value;
        // 9 wraps to 0, so the length stays the same: 110 becomes 221, and 9 becomes 0.
        if (shift_digits)
            for (char& c : changed)
                if (c >= '0' && c <= '9')
                    c = static_cast<char>('0' + (c - '0' + 1) % 10);
        // Takes the field as well as the new value, since the field's own quoting is to be kept.
        put_csv_field(out, f, changed);
    }
    // Writes nothing: the record's bytes reach the output through pass.
    void no_field(std::uint64_t line) override { missing.push_back(line); }
};

struct csv_case {
    std::string_view name;
    std::string input;
    std::string column;
    std::string shifted;                // the input with the column's digits moved on
    std::vector<std::string> values;    // the column's values
    std::vector<std::uint64_t> lines;   // and the lines their records begin on
    std::vector<std::uint64_t> missing; // records without the column
};

std::vector<csv_case> cases()
{
    // Far longer than the largest read of 4096 bytes, so a field outside the column spans many
    // reads.
    const std::string long_field(300000, 'z');
    return {
        {"plain LF", "id,name\n110,a\n220,b\n", "id", "id,name\n221,a\n331,b\n", {"110", "220"}, {2, 3}, {}},
        {"by position, CR LF, no final line end",
         "a,id\r\nx,12\r\ny,34",
         "2",
         "a,id\r\nx,23\r\ny,45",
         {"12", "34"},
         {2, 3},
         {}},
        {"quoted fields, doubled quotes, quoted line breaks elsewhere",
         "\"note\",\"id\"\r\n\"say \"\"1\"\"\",\"1\"\"2\"\r\n\"two\nlines, 5\",\"\"\r\n,\"9\r\n9\"\n",
         "id",
         "\"note\",\"id\"\r\n\"say \"\"1\"\"\",\"2\"\"3\"\r\n\"two\nlines, 5\",\"\"\r\n,\"0\r\n0\"\n",
         {"1\"2", "", "9\r\n9"},
         {2, 3, 5},
         {}},
        {"empty fields, short records, blank lines",
         "id,b,c\n,,\n1\n\n,7,\n",
         "b",
         "id,b,c\n,,\n1\n\n,8,\n",
         {"", "7"},
         {2, 5},
         {3, 4}},
        {"a long record outside the column",
         "x,id\n" + long_field + "," + "5\n" + long_field + "\n",
         "id",
         "x,id\n" + long_field + ",6\n" + long_field + "\n",
         {"5"},
         {2},
         {3}},
        {"a byte-order mark before the header",
         "\xEF\xBB\xBFid,x\n3,3\n",
         "id",
         "\xEF\xBB\xBFid,x\n4,3\n",
         {"3"},
         {2},
         {}},
        {"a lone CR is the value's", "id\n1\r2\n", "id", "id\n2\r3\n", {"1\r2"}, {2}, {}},
        {"text after a closing quote is read as the value's", "id\n\"1\"2\n", "id", "id\n\"2\"3\n", {"12"}, {2}, {}},
        {"the header alone", "id,x\n", "x", "id,x\n", {}, {}, {}},
        {"no input at all", "", "id", "", {}, {}, {}},
    };
}

TEST(csv_reader, bytes_outside_the_column_stay_as_they_came_whatever_the_reads)
{
    for (const csv_case& c : cases()) {
        // Reads of one byte cut doubled quotes, CR LF and the three-byte mark between all their
        // bytes; the larger sizes move the cuts elsewhere.
        for (std::size_t chunk : {0, 1, 2, 3, 7, 64, 4096}) {
            csv_column column;
            ASSERT_TRUE(parse_csv_column(c.column, column));
            for (bool shift : {false, true}) {
                // Sink and reader are made anew for each run, as the sink's text and lists only
                // grow.
                rewriting_sink sink;
                sink.shift_digits = shift;
                // No descriptor is needed, since run_text is given the input itself.
                csv_reader reader(-1, column);
                ASSERT_TRUE(reader.run_text(c.input, sink, chunk)) << c.name << ": " << reader.message();
                EXPECT_EQ(sink.out.text(), shift ? c.shifted : c.input) << c.name << ", reads of " << chunk;
                EXPECT_EQ(sink.values, c.values) << c.name << ", reads of " << chunk;
                EXPECT_EQ(sink.lines, c.lines) << c.name << ", reads of " << chunk;
                EXPECT_EQ(sink.missing, c.missing) << c.name << ", reads of " << chunk;
            }
        }
    }
}

// Quotes already there stay, even around a plain 7. A bare field gains them when the new value has
// a comma or a quote, and a quote inside is doubled: a"b is written as "a""b".
TEST(csv_reader, a_value_of_another_length_is_quoted_where_it_must_be)
{
    // [input, the value written for the column's field, the output]
    const struct {
        std::string input, value, output;
    } rows[] = {
        {"id\n12\n", "123", "id\n123\n"},         {"id\n12\n", "1,3", "id\n\"1,3\"\n"},
        {"id\n\"12\"\n", "7", "id\n\"7\"\n"},     {"id\n\"a\"\"b\"\n", "ab", "id\n\"ab\"\n"},
        {"id\nab\n", "a\"b", "id\n\"a\"\"b\"\n"},
    };
    for (const auto& row : rows) {
        struct : csv_sink {
            writer out;
            std::string value;
            void pass(std::string_view bytes) override { out.put(bytes); }
            // Is not called for the header, whose id stays in the expected outputs.
            void field(const csv_field& f) override { put_csv_field(out, f, value); }
            void no_field(std::uint64_t) override {}
        } sink;
        sink.value = row.value;
        // Position 0 means the column is sought by name, as positions count from 1.
        csv_reader reader(-1, {"id", 0});
        ASSERT_TRUE(reader.run_text(row.input, sink));
        EXPECT_EQ(sink.out.text(), row.output) << row.input;
    }
}

TEST(csv_reader, a_column_the_header_does_not_have_is_refused_before_any_byte)
{
    // [input, column, the message's start]
    const struct {
        // The last row's field is one byte over longest_field, so the limit itself is not what is
        // refused.
        std::string input, column, message;
    } rows[] = {
        {"a,b\n1,2\n", "id", "--column: no column of the header row is named 'id' (its columns: a, b)"},
        {"a,b\n1,2\n", "3", "--column 3: the header row has 2 columns"},
        {"id,id\n1,2\n", "id", "--column: 2 columns of the header row are named 'id' (columns 1 and 2)"},
        {"id\n" + std::string(csv_reader::longest_field + 1, '1') + "\n", "id",
         "line 2: the column's field is longer than 1 MiB"},
    };
    for (const auto& row : rows) {
        rewriting_sink sink;
        csv_column column;
        ASSERT_TRUE(parse_csv_column(row.column, column));
        csv_reader reader(-1, column);
        EXPECT_FALSE(reader.run_text(row.input, sink)) << row.input;
        EXPECT_EQ(reader.message().substr(0, row.message.size()), row.message);
        if (!row.message.starts_with("line")) {
            EXPECT_EQ(sink.out.text(), "") << "nothing written before the refusal";
        }
    }
    csv_column column;
    // Positions begin at 1, so 0 is refused rather than taken as a name.
    EXPECT_FALSE(parse_csv_column("0", column));
    EXPECT_FALSE(parse_csv_column("", column));
    // Digits alone are a position even with a leading zero: 07 is column 7, not a column named 07.
    EXPECT_TRUE(parse_csv_column("07", column));
    EXPECT_EQ(column.position, 7u);
}

} // namespace
} // namespace velunor::cli
