// check: each number of the arguments, of the --input files or of standard input checked and written as a row, or
// only counted.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "check_pieces.hpp"
#include "csv_input.hpp"
#include "input.hpp"
#include "layout.hpp"
#include "ordered_output.hpp"
#include "platform.hpp"
#include "progress.hpp"
#include "rows.hpp"
#include "subcommands.hpp"
#include "words.hpp"

namespace velunor::cli {

using namespace velunor::idnumber;

namespace {

// One number's row in each format, or only its counts (--summary).
class checker {
public:
    // Without `header`, a checker of one block of the input whose rows follow the main checker's; `pieces`,
    // when given, the places made beforehand for this format and date.
    checker(const check_args& args, writer& out, bool header = true, const row_pieces* pieces = nullptr)
        : args_(args), out_(out), options_{args.common.as_of, args.regions, args.compact, args.common.lang},
          words_(args.common.lang), regions_(registry::instance()),
          rows_(out, args.summary || args.common.output == format::text ? format::text : args.common.output,
                args.summary ? std::vector<std::string_view>{} : fields(args.lines), header),
          pieces_(pieces)
    {}

    // The library's fields, and with `lines` the input's line last, so that CSV read by position keeps its columns.
    static std::vector<std::string_view> fields(bool lines)
    {
        std::vector<std::string_view> names = field_names(std::span(check_fields).first(check_table_fields));
        if (lines)
            names.push_back("line");
        return names;
    }

    // A number of an input, on its `line` there.
    void one(std::string_view input, std::uint64_t line)
    {
        const check_result r = check_number(input, options_, regions_);
        counts_.add(r);
        if (args_.summary)
            return;
        line_ = line;
        write(input, r);
    }

    // A number of the arguments: one that is not valid but names a file says, in text, how to check the file.
    void argument(const std::string& input)
    {
        const check_result r = check_number(input, options_, regions_);
        counts_.add(r);
        if (args_.summary)
            return;
        file_named_ = !r.valid() && args_.common.output == format::text && platform::names_file(input.c_str());
        line_ = 0;
        write(input, r);
        file_named_ = false;
    }

    // A line too long to be a number: its prefix, marked as cut, and its length.
    void one_long(const long_line& line, std::uint64_t number)
    {
        check_result r;
        r.reasons = reason_length;
        counts_.add(r);
        if (args_.summary)
            return;
        long_input_.assign(line.prefix).append("\u2026");
        long_characters_ = line.characters;
        line_ = number;
        write(long_input_, r);
        long_characters_ = 0;
    }

    // --summary: the lines of a block counted, not written.
    void tally(std::string_view lines) { tally_lines(lines, options_, regions_, counts_); }
    // The counts of lines checked by another checker.
    void add_counts(const idnumber::tally& counts) { counts_.merge(counts); }
    const idnumber::tally& counts() const { return counts_; }
    void clear_counts() { counts_ = {}; }
    row_writer& rows() { return rows_; }

    // After the last number: the summary, or the end of the rows. `complete` false (the input could not be
    // read to its end): no summary, whose counts would be partial, and the rows that were written closed.
    void finish(bool complete)
    {
        if (!args_.summary && (complete || rows_.begun()))
            rows_.finish();
        else if (args_.summary && complete)
            write_summary();
    }

    bool all_valid() const { return counts_.valid == counts_.total; }
    std::uint64_t total() const { return counts_.total; }

private:
    // A row's place is its piece when one was made, else `d`, worked out.
    void write(std::string_view input, const check_result& r)
    {
        const std::string_view piece = pieces_ ? pieces_->place(r) : std::string_view{};
        const division d = piece.empty() ? named_place(r, options_, regions_) : division{};
        if (args_.common.output == format::text)
            write_text(input, r, piece, d);
        else
            write_row(input, r, piece, d);
    }

    void write_text(std::string_view input, const check_result& r, std::string_view piece, const division& d)
    {
        if (r.valid())
            out_.put(input); // digits and X, and with --compact the spaces and dashes compact drops
        else
            put_visible(out_, input);
        const std::string_view kind_name = words_.kind_name(r.number_kind);
        if (!r.valid()) {
            const auto put_reasons = [&] {
                bool first = true;
                for (reason reason : all_reasons) {
                    if (!(r.reasons & reason))
                        continue;
                    if (!first)
                        out_.put(words_.reasons_between);
                    first = false;
                    if (reason == reason_length && long_characters_ != 0)
                        out_.put(length_message(options_.lang, long_characters_));
                    else
                        out_.put(reason_message(reason, input, r, options_));
                }
            };
            if (kind_name.empty())
                words_.invalid.put(out_, [&](int) { put_reasons(); });
            else
                words_.invalid_kind.put(out_, [&](int slot) { slot == 0 ? out_.put(kind_name) : put_reasons(); });
            if (file_named_)
                words_.file_named.put(out_, [&](int) { put_visible(out_, input); });
            put_line_text();
            out_.put('\n');
            return;
        }
        char buffer[16];
        words_.valid.put(out_, [&](int) { out_.put(kind_name); });
        if (r.notes & note_fifteen_digit)
            words_.as.put(out_, [&](int) { out_.put(std::string_view(r.number.data(), 18)); });
        (r.number_kind == kind::foreign_2023 ? words_.accepted : words_.place).put(out_, [&](int) {
            if (!piece.empty())
                out_.put(piece);
            else
                put_place_text(out_, r, d, options_.lang);
        });
        words_.born.put(out_, [&](int slot) {
            if (slot == 0) {
                format_iso_date(r.birth, buffer);
                out_.put(std::string_view(buffer, 10));
            } else {
                out_.put(std::to_string(age_on(r.birth, options_.as_of)));
            }
        });
        words_.sex.put(out_, [&](int) { out_.put(words_.sex_name(r.male())); });
        words_.sequence.put(out_, [&](int) {
            put_digits(buffer, static_cast<std::uint32_t>(r.sequence), 3);
            out_.put(std::string_view(buffer, 3));
        });
        if (r.notes & note_lowercase_x)
            out_.put(words_.lowercase_x);
        put_line_text();
        out_.put('\n');
    }

    // A text row's input line, last.
    void put_line_text()
    {
        if (!args_.lines || line_ == 0)
            return;
        words_.line.put(out_, [&](int) { out_.put(std::to_string(line_)); });
    }

    // A row's cells, and in place of some a part that many rows share, where one was made for it.
    void write_row(std::string_view input, const check_result& r, std::string_view place, const division& d)
    {
        const check_row row(input, r, options_, d);
        const bool shared = pieces_ != nullptr;
        const bool valid_resident = shared && r.valid() && r.notes == 0 && r.number_kind == kind::resident;
        const shared_part parts[] = {
            {verdict_fields, valid_resident ? pieces_->valid_resident() : std::string_view{}},
            {place_fields, place},
            {sequence_fields, shared ? pieces_->sequence(r) : std::string_view{}},
            {check_character_fields, shared ? pieces_->check_character(r) : std::string_view{}},
            {nationality_fields, shared && !r.nation() ? pieces_->no_nationality() : std::string_view{}},
            {address_fields, shared ? pieces_->address(r) : std::string_view{}},
        };
        std::size_t piece_bytes = 0;
        for (const shared_part& p : parts)
            piece_bytes += p.bytes.size();
        row_out out(rows_, piece_bytes);
        for_each_field(
            parts,
            [&](std::size_t i) {
                cell c = row.at(i);
                if (i == static_cast<std::size_t>(check_field::input) && r.valid())
                    c.type = cell_type::plain; // no quote, comma, backslash or control character
                out.put(c);
            },
            [&](const shared_part& p) { out.piece(p.bytes, p.fields.size()); });
        if (args_.lines)
            out.put(line_ != 0 ? cell{cell_type::integer, true, {}, static_cast<std::int64_t>(line_)}
                               : cell{cell_type::integer, false, {}, 0});
        out.end();
    }

    void write_summary()
    {
        std::vector<std::string_view> names{"total", "valid", "invalid"};
        std::vector<std::uint64_t> counts{counts_.total, counts_.valid, counts_.total - counts_.valid};
        for (std::size_t i = 0; i < all_reasons.size(); ++i) {
            names.push_back(reason_code(all_reasons[i]));
            counts.push_back(counts_.by_reason[i]);
        }
        // The words in the reader's language; a table's names are the codes.
        const language l = options_.lang;
        std::vector<std::string_view> said{translate(l, "summary", "total"), translate(l, "summary", "valid"),
                                           translate(l, "summary", "invalid")};
        for (reason each : all_reasons)
            said.push_back(reason_name(each, l));
        put_summary(out_, args_.common.output, names, said, counts);
    }

    const check_args& args_;
    writer& out_;
    check_options options_;
    text_words words_;
    const registry& regions_;
    row_writer rows_;
    idnumber::tally counts_;
    std::string long_input_;
    std::uint64_t long_characters_ = 0; // while a long line is written
    std::uint64_t line_ = 0;            // the input's line of the row being written; 0 for an argument
    bool file_named_ = false;           // while an argument that names a file is written
    const row_pieces* pieces_;
};

struct check_slot {
    line_block block;
    std::uint64_t first_line = 1; // the input's line of the block's first
    writer text;                  // the block's rows
    std::unique_ptr<checker> check;
};

// Every line of an input checked on the machine's threads, a block each in turn, and the blocks' rows and
// counts handed to `main` in input order; false when the input could not be read to its end.
bool check_input(const check_args& args, checker& main, writer& out, progress& shown, const input_source& input)
{
    // A summary's block stays in a core's cache; a block of rows keeps its output (some hundred bytes a line) small.
    line_reader reader(input.fd, args.summary ? 1 << 19 : 1 << 14);
    const unsigned threads = worker_threads();
    std::optional<row_pieces> pieces;
    if (!args.summary)
        pieces.emplace(args.common.output, checker::fields(args.lines),
                       check_options{args.common.as_of, args.regions, args.compact, args.common.lang},
                       registry::instance());
    std::vector<check_slot> slots(2 * threads);
    for (check_slot& s : slots)
        s.check = std::make_unique<checker>(args, s.text, false, pieces ? &*pieces : nullptr);
    const bool json = !args.summary && args.common.output == format::json;
    std::uint64_t next_line = 1;
    run_ordered(
        slots, threads,
        [&](check_slot& s) {
            if (!reader.next(s.block))
                return false;
            s.first_line = next_line;
            next_line += lines_in(s.block);
            return true;
        },
        [&](check_slot& s) {
            s.text.clear();
            s.check->clear_counts();
            if (args.summary)
                s.check->tally(s.block.lines);
            else
                for_each_numbered_line(s.block.lines, s.first_line, [&](std::string_view line, std::uint64_t n) {
                    if (line.size() > longest_kept_line)
                        s.check->one_long(long_line_of(line), n);
                    else
                        s.check->one(line, n);
                });
            if (s.block.long_one)
                s.check->one_long(*s.block.long_one, s.first_line);
        },
        [&](check_slot& s) {
            std::string_view text = s.text.text();
            if (!text.empty()) {
                main.rows().begin();
                if (json && main.rows().take_first())
                    text.remove_prefix(1); // the first row of all opens without a comma
            }
            out.put_through(text);
            if (s.block.waits) // the input has no more for now: whoever waits for these rows gets them
                out.flush();
            main.add_counts(s.check->counts());
            shown.at(main.total());
            const bool go = out.ok() && platform::stop_signal() == 0;
            if (!go)
                reader.cancel();
            return go;
        });
    const language l = args.common.lang;
    if (reader.error() != 0) {
        const std::string error = std::strerror(reader.error());
        diagnose(args.summary ? say(l, "cannot read {input}: {error} (no counts: they would be partial)",
                                    {{"input", input.name}, {"error", error}})
                              : say(l, "cannot read {input}: {error}", {{"input", input.name}, {"error", error}}));
    } else if (reader.changed()) {
        diagnose(args.summary ? say(l,
                                    "{input} changed while it was read: the file became shorter (no counts: they "
                                    "would be partial)",
                                    {{"input", input.name}})
                              : say(l,
                                    "{input} changed while it was read: the file became shorter; the rows are those "
                                    "of what was read",
                                    {{"input", input.name}}));
    }
    return reader.error() == 0 && !reader.changed();
}

// The column's field of each record of a CSV input checked in turn, on the record's line; false when the input
// could not be read to its end or its header row has no such column.
bool check_csv(const check_args& args, checker& main, writer& out, progress& shown, const input_source& input)
{
    struct column_sink : csv_sink {
        checker& check;
        writer& out;
        progress& shown;
        column_sink(checker& c, writer& w, progress& p) : check(c), out(w), shown(p) {}
        void pass(std::string_view) override {}
        void field(const csv_field& f) override
        {
            if (f.value.empty()) // an empty field, as a blank line, is no number
                return;
            if (f.value.size() > longest_kept_line)
                check.one_long(long_line_of(f.value), f.line);
            else
                check.one(f.value, f.line);
            shown.at(check.total());
        }
        void no_field(std::uint64_t) override {}
        void idle() override { out.flush(); }
        bool go_on() const override { return out.ok() && platform::stop_signal() == 0; }
    } sink(main, out, shown);
    csv_reader reader(input.fd, *args.column, false);
    if (reader.run(sink))
        return true;
    if (!reader.message().empty())
        diagnose(input.name + ": " + reader.message());
    else if (reader.read_error() != 0)
        diagnose("cannot read " + input.name + ": " + std::strerror(reader.read_error()) +
                 (args.summary ? " (no counts: they would be partial)" : ""));
    return reader.message().empty() && reader.read_error() == 0;
}

} // namespace

int run_check(const check_args& args)
{
    const language l = args.common.lang;
    const input_source standard_input{0, say(l, "the standard input")};
    const std::optional<std::vector<input_source>> opened = open_inputs(args.inputs, standard_input, l);
    if (!opened)
        return exit_usage;
    const std::vector<input_source>& files = *opened;

    writer out(1, args.common.bom);
    checker c(args, out);
    progress shown(platform::is_terminal(2) && !platform::is_terminal(1), translate(l, "progress", "checked"), 0);
    bool read_ok = true;
    const auto go_on = [&] { return out.ok() && read_ok && platform::stop_signal() == 0; };
    // The arguments' numbers, then each file's lines; standard input when there are neither.
    const auto read = [&](const input_source& input) {
        return args.column ? check_csv(args, c, out, shown, input) : check_input(args, c, out, shown, input);
    };
    if (args.numbers.empty() && files.empty())
        read_ok = read(standard_input);
    for (const std::string& number : args.numbers) {
        if (number == "-")
            read_ok = read(standard_input);
        else
            c.argument(number);
        if (!go_on())
            break;
    }
    for (const input_source& file : files) {
        if (!go_on())
            break;
        read_ok = read(file);
    }
    close_inputs(files);
    shown.finish();
    const int stopped = platform::stop_signal();
    c.finish(read_ok && stopped == 0);
    return exit_status(finish_output(out, c.all_valid() ? 0 : exit_invalid), stopped, read_ok);
}

} // namespace velunor::cli
