// check: each number of the arguments or of standard input checked and written as a row, or only counted.
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input.hpp"
#include "layout.hpp"
#include "ordered_output.hpp"
#include "platform.hpp"
#include "progress.hpp"
#include "subcommands.hpp"

namespace velunor::cli {

using namespace velunor::idnumber;

namespace {

// "; nationality 392 JPN 日本 Japan"
void put_nationality(writer& out, const check_result& r)
{
    char numeric[3];
    const nationality& n = *r.nation();
    put_digits(numeric, n.numeric, 3);
    out.put("; nationality ");
    out.put(std::string_view(numeric, 3));
    out.put(' ');
    out.put(n.alpha_3);
    out.put(' ');
    out.put(n.chinese);
    out.put(' ');
    out.put(n.english);
}

// The code a row's place shows: a foreigner's number names its accepting province's.
std::uint32_t place_code(const check_result& r)
{
    return r.number_kind == kind::foreign_2023 ? r.office_code() : r.code;
}

// A text row's place, after "; " (or "; accepted in " for a foreigner): the code and names, a permit's region,
// a foreigner's nationality, and when the code went out of use.
void put_place_text(writer& out, const check_result& r, const division& d)
{
    char digits[6];
    put_digits(digits, place_code(r), 6);
    out.put(std::string_view(digits, 6));
    for (std::string_view name : {d.province, d.prefecture, d.county})
        if (!name.empty()) {
            out.put(' ');
            out.put(name);
        }
    if (const permit_place place = place_of(r.number_kind); place.code != 0) {
        out.put(" (");
        out.put(place.english);
        out.put(')');
    }
    if (r.number_kind == kind::foreign_2023)
        put_nationality(out, r);
    if (d.until != 0) {
        out.put(" (out of use from ");
        out.put(std::to_string(d.until));
        if (!d.successors.empty()) {
            out.put(", then ");
            out.put(d.successors);
        }
        out.put(')');
    }
}

// A row's verdict: the cells valid, kind, reasons and notes (the last two ';'-separated codes).
constexpr std::size_t verdict_first_field = 2, verdict_fields = 4;
void put_verdict_cells(row_out& row, const check_result& r, std::string_view reasons, std::string_view notes)
{
    row.boolean(r.valid());
    row.plain_or_none(kind_code(r.number_kind));
    row.list(reasons);
    row.list(notes);
}

// The nationality cells of a number that names none.
constexpr std::size_t nationality_first_field = 17, nationality_fields = 4;
void put_no_nationality(row_out& row)
{
    for (std::size_t i = 0; i < nationality_fields; ++i)
        row.none();
}

// A row's place: the cells from code to successors.
constexpr std::size_t place_first_field = 6, place_fields = 6;
void put_place_cells(row_out& row, const check_result& r, const division& d)
{
    char digits[6]; // the 2017 edition names none
    put_digits(digits, place_code(r), 6);
    r.has_code ? row.plain(std::string_view(digits, 6)) : row.none();
    row.plain_or_none(d.province);
    row.plain_or_none(d.prefecture);
    row.plain_or_none(d.county);
    d.until != 0 ? row.integer(d.until) : row.none();
    row.list(d.successors);
}

// Parts of rows that many rows share, as the output's format writes them, made once: the place of a resident's
// number for each code whose place is the same whatever the holder's birth year (all codes but the few with
// several records), and the verdict of a valid resident's number and the nationality of one without. A row
// copies them instead of looking up and writing its names and cells, which took half of a row's time.
class row_pieces {
public:
    row_pieces(format f, std::vector<std::string_view> fields, const check_options& options, const registry& regions)
    {
        writer out; // in memory
        row_writer rows(out, f, std::move(fields), false);
        std::size_t verdict_end = 0, nationality_end = 0;
        if (f != format::text) {
            check_result valid;
            valid.number_kind = kind::resident;
            row_out verdict(rows, out, verdict_first_field, 0);
            put_verdict_cells(verdict, valid, {}, {});
            verdict.end_part();
            verdict_end = out.text().size();
            row_out nationality(rows, out, nationality_first_field, 0);
            put_no_nationality(nationality);
            nationality.end_part();
            nationality_end = out.text().size();
        }
        starts_.reserve(table::code_count + 1);
        for (std::size_t i = 0; i < table::code_count; ++i) {
            starts_.push_back(static_cast<std::uint32_t>(out.text().size()));
            const table::code_entry& entry = table::codes[i];
            if (entry.record_count > 1)
                continue;
            check_result r;
            r.has_code = true;
            r.code = entry.code;
            r.number_kind = kind::resident;
            r.entry = &entry;
            const division d = named_place(r, options, regions); // the same whatever the birth year
            if (f == format::text) {
                put_place_text(out, r, d);
            } else {
                row_out part(rows, out, place_first_field,
                             d.province.size() + d.prefecture.size() + d.county.size() + d.successors.size());
                put_place_cells(part, r, d);
                part.end_part();
            }
        }
        starts_.push_back(static_cast<std::uint32_t>(out.text().size()));
        bytes_ = out.text();
        valid_resident_ = std::string_view(bytes_).substr(0, verdict_end);
        no_nationality_ = std::string_view(bytes_).substr(verdict_end, nationality_end - verdict_end);
    }

    // The verdict cells of a valid resident's number with no notes; the nationality cells of one without.
    std::string_view valid_resident() const { return valid_resident_; }
    std::string_view no_nationality() const { return no_nationality_; }

    // The piece for a checked number, or empty when its place must be worked out.
    std::string_view of(const check_result& r) const
    {
        if (!r.entry || r.number_kind != kind::resident)
            return {};
        const std::size_t i = static_cast<std::size_t>(r.entry - table::codes);
        return std::string_view(bytes_).substr(starts_[i], starts_[i + 1] - starts_[i]);
    }

private:
    std::string bytes_;
    std::vector<std::uint32_t> starts_;
    std::string_view valid_resident_, no_nationality_;
};

// One number's row in each format, or only its counts (--summary).
class checker {
public:
    // Without `header`, a checker of one block of the input whose rows follow the main checker's; `pieces`,
    // when given, the places made beforehand for this format and date.
    checker(const check_args& args, writer& out, bool header = true, const row_pieces* pieces = nullptr)
        : args_(args), out_(out), options_{args.common.as_of, args.regions}, regions_(registry::instance()),
          rows_(out, args.summary || args.common.output == format::text ? format::text : args.common.output,
                args.summary ? std::vector<std::string_view>{} : fields(), header),
          pieces_(pieces)
    {}

    static std::vector<std::string_view> fields()
    {
        return {"input",
                "number",
                "valid",
                "kind",
                "reasons",
                "notes",
                "code",
                "province",
                "prefecture",
                "county",
                "abolished",
                "successors",
                "birth_date",
                "age",
                "sex",
                "sequence",
                "check_character",
                "nationality",
                "nationality_alpha_3",
                "nationality_zh",
                "nationality_en"};
    }

    void one(std::string_view input)
    {
        const check_result r = check_number(input, options_, regions_);
        counts_.add(r);
        if (!args_.summary)
            write(input, r);
    }

    // A line too long to be a number: its prefix, marked as cut, and its length.
    void one_long(const long_line& line)
    {
        check_result r;
        r.reasons = reason_length;
        counts_.add(r);
        if (args_.summary)
            return;
        long_input_.assign(line.prefix).append("\u2026");
        long_characters_ = line.characters;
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
        const std::string_view piece = pieces_ ? pieces_->of(r) : std::string_view{};
        const division d = piece.empty() ? named_place(r, options_, regions_) : division{};
        if (args_.common.output == format::text)
            write_text(input, r, piece, d);
        else
            write_row(input, r, piece, d);
    }

    void write_text(std::string_view input, const check_result& r, std::string_view piece, const division& d)
    {
        if (r.valid())
            out_.put(input); // letters and digits only
        else
            put_visible(out_, input);
        const std::string_view kind_name = kind_code(r.number_kind);
        if (!r.valid()) {
            out_.put(": invalid");
            if (!kind_name.empty()) {
                out_.put(' ');
                out_.put(kind_name);
            }
            out_.put(": ");
            bool first = true;
            for (reason reason : all_reasons) {
                if (!(r.reasons & reason))
                    continue;
                if (!first)
                    out_.put("; ");
                first = false;
                if (reason == reason_length && long_characters_ != 0)
                    out_.put("wrong length: " + std::to_string(long_characters_) + " characters, not 18 or 15");
                else
                    out_.put(reason_message(reason, input, r, options_));
            }
            out_.put('\n');
            return;
        }
        char buffer[16];
        out_.put(": valid ");
        out_.put(kind_name);
        if (r.notes & note_fifteen_digit) {
            out_.put(" as ");
            out_.put(std::string_view(r.number.data(), 18));
        }
        out_.put(r.number_kind == kind::foreign_2023 ? "; accepted in " : "; ");
        if (!piece.empty())
            out_.put(piece);
        else
            put_place_text(out_, r, d);
        out_.put("; born ");
        format_iso_date(r.birth, buffer);
        out_.put(std::string_view(buffer, 10));
        out_.put(", age ");
        out_.put(std::to_string(age_on(r.birth, options_.as_of)));
        out_.put("; ");
        out_.put(sex_name(r.male()));
        out_.put("; sequence ");
        put_digits(buffer, static_cast<std::uint32_t>(r.sequence), 3);
        out_.put(std::string_view(buffer, 3));
        if (r.notes & note_lowercase_x)
            out_.put("; lowercase x read as X");
        out_.put('\n');
    }

    void write_row(std::string_view input, const check_result& r, std::string_view piece, const division& d)
    {
        reasons_.clear();
        for (reason reason : all_reasons)
            if (r.reasons & reason)
                reasons_.append(reasons_.empty() ? "" : ";").append(reason_code(reason));
        notes_.clear();
        for (note note : all_notes)
            if (r.notes & note)
                notes_.append(notes_.empty() ? "" : ";").append(note_code(note));
        const nationality* n = r.nation();
        row_out row(rows_, input.size() + 18 + reasons_.size() + notes_.size() + piece.size() + d.province.size() +
                               d.prefecture.size() + d.county.size() + d.successors.size() +
                               (n ? std::strlen(n->chinese) + std::strlen(n->english) + 16 : 0) + 64);
        // The one cell that is not the program's own; a valid number's is letters and digits only.
        r.valid() ? row.plain(input) : row.text(input);
        r.has_number ? row.plain(std::string_view(r.number.data(), 18)) : row.none();
        if (pieces_ && r.valid() && r.notes == 0 && r.number_kind == kind::resident)
            row.piece(pieces_->valid_resident(), verdict_fields);
        else
            put_verdict_cells(row, r, reasons_, notes_);
        if (!piece.empty())
            row.piece(piece, place_fields);
        else
            put_place_cells(row, r, d);
        char digits[10];
        if (r.has_date) {
            format_iso_date(r.birth, digits);
            row.plain(std::string_view(digits, 10));
        } else {
            row.none();
        }
        r.has_date && !(r.reasons & reason_future) ? row.integer(age_on(r.birth, options_.as_of)) : row.none();
        r.has_sequence ? row.plain(sex_name(r.male())) : row.none();
        put_digits(digits, static_cast<std::uint32_t>(r.sequence), 3);
        r.has_sequence ? row.plain(std::string_view(digits, 3)) : row.none();
        r.right_check ? row.plain(std::string_view(&r.right_check, 1)) : row.none();
        if (n) {
            put_digits(digits, n->numeric, 3);
            row.plain(std::string_view(digits, 3));
            row.plain(n->alpha_3);
            row.text(n->chinese);
            row.text(n->english);
        } else if (pieces_) {
            row.piece(pieces_->no_nationality(), nationality_fields);
        } else {
            put_no_nationality(row);
        }
        row.end();
    }

    void write_summary()
    {
        std::vector<std::string_view> names{"total", "valid", "invalid"};
        std::vector<std::uint64_t> counts{counts_.total, counts_.valid, counts_.total - counts_.valid};
        for (std::size_t i = 0; i < all_reasons.size(); ++i) {
            names.push_back(reason_code(all_reasons[i]));
            counts.push_back(counts_.by_reason[i]);
        }
        if (args_.common.output == format::text) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                out_.put(names[i]);
                out_.put(' ');
                out_.put(std::to_string(counts[i]));
                out_.put('\n');
            }
            return;
        }
        row_writer summary(out_, args_.common.output, names);
        std::vector<cell> cells;
        for (std::uint64_t n : counts)
            cells.push_back(cell::of_int(static_cast<std::int64_t>(n)));
        summary.row(cells);
        summary.finish();
    }

    const check_args& args_;
    writer& out_;
    check_options options_;
    const registry& regions_;
    row_writer rows_;
    idnumber::tally counts_;
    std::string reasons_, notes_;
    std::string long_input_;
    std::uint64_t long_characters_ = 0; // while a long line is written
    const row_pieces* pieces_;
};

struct check_slot {
    line_block block;
    writer text; // the block's rows
    std::unique_ptr<checker> check;
};

// Every line of standard input checked on the machine's threads, a block each in turn, and the blocks' rows
// and counts handed to `main` in input order; false when the input could not be read to its end.
bool check_input(const check_args& args, checker& main, writer& out, progress& shown)
{
    line_reader reader(0, args.summary ? 1 << 19 : 1 << 14); // a summary's block stays in a core's cache; a block of
                                                             // rows keeps its output (some hundred bytes a line) small
    const unsigned threads = worker_threads();
    std::optional<row_pieces> pieces;
    if (!args.summary)
        pieces.emplace(args.common.output, checker::fields(), check_options{args.common.as_of, args.regions},
                       registry::instance());
    std::vector<check_slot> slots(2 * threads);
    for (check_slot& s : slots)
        s.check = std::make_unique<checker>(args, s.text, false, pieces ? &*pieces : nullptr);
    const bool json = !args.summary && args.common.output == format::json;
    run_ordered(
        slots, threads, [&](check_slot& s) { return reader.next(s.block); },
        [&](check_slot& s) {
            s.text.clear();
            s.check->clear_counts();
            if (args.summary)
                s.check->tally(s.block.lines);
            else
                for_each_line(s.block.lines, [&](std::string_view line) {
                    if (line.size() > longest_kept_line)
                        s.check->one_long(long_line_of(line));
                    else
                        s.check->one(line);
                });
            if (s.block.long_one)
                s.check->one_long(*s.block.long_one);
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
    if (reader.error() != 0)
        diagnose(std::string("cannot read the standard input: ") + std::strerror(reader.error()) +
                 (args.summary ? " (no counts: they would be partial)" : ""));
    else if (reader.changed())
        diagnose(std::string("the standard input changed while it was read: the file became shorter") +
                 (args.summary ? " (no counts: they would be partial)" : "; the rows are those of what was read"));
    return reader.error() == 0 && !reader.changed();
}

} // namespace

int run_check(const check_args& args)
{
    writer out(1, args.common.bom);
    checker c(args, out);
    progress shown(platform::is_terminal(2) && !platform::is_terminal(1), "checked", 0);
    bool read_ok = true;
    if (args.numbers.empty()) {
        read_ok = check_input(args, c, out, shown);
    } else {
        for (const std::string& number : args.numbers) {
            if (number == "-")
                read_ok = check_input(args, c, out, shown) && read_ok;
            else
                c.one(number);
            if (!out.ok() || !read_ok || platform::stop_signal() != 0)
                break;
        }
    }
    shown.finish();
    const int stopped = platform::stop_signal();
    c.finish(read_ok && stopped == 0);
    const int status = finish_output(out, c.all_valid() ? 0 : exit_invalid);
    if (status == exit_closed)
        return status;
    if (stopped != 0)
        return 128 + stopped;
    return read_ok ? status : exit_usage;
}

} // namespace velunor::cli
