// scan: the identity numbers in files or standard input, each with its place (line, column, offset), as grep's
// lines, rows, a count for each input or the counts of all.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "finder.hpp"
#include "platform.hpp"
#include "subcommands.hpp"

namespace velunor::cli {

using namespace velunor::idnumber;

namespace {

// Prints the identity numbers found in the inputs as text lines, rows, a count for each input or
// the totals of the run. find_in_inputs hands run_scan's lambda one found_block at a time, and the
// lambda turns positions inside the block into positions in the input with that input's
// input_place. A block's hits are placed before its own line breaks are added, so these steps
// cannot change order. scan_counts gathers over all inputs and, after the last block, feeds the
// summary and the exit status.
constexpr std::array<std::string_view, 8> scan_fields{"path",   "line", "column", "offset",
                                                      "number", "kind", "valid",  "reasons"};

// Where an input's blocks have got to: its lines so far and where the last of them began.
struct input_place {
    std::uint64_t lines = 0;      // line breaks before the block
    std::uint64_t line_start = 0; // offset of the line the block begins in
    // Hits of this input, near misses included: the number --only-count prints.
    std::uint64_t found = 0;
};

// Totals over all inputs. A hit goes into either numbers or near; by_kind follows the order of
// all_kinds and by_reason that of all_reasons, so the summary pairs names with counts by index.
struct scan_counts {
    std::uint64_t inputs = 0, bytes = 0, numbers = 0, near = 0;
    std::array<std::uint64_t, all_kinds.size()> by_kind{};
    std::array<std::uint64_t, all_reasons.size()> by_reason{};

    void add(const scan_hit& h)
    {
        if (h.valid()) {
            ++numbers;
            // The comparison adds 1 at the hit's own kind and 0 at the others.
            for (std::size_t i = 0; i < all_kinds.size(); ++i)
                by_kind[i] += all_kinds[i] == h.result.number_kind;
            return;
        }
        ++near;
        // The reasons are bits: a hit with two of them set would add to two entries, though near
        // grows by one.
        for (std::size_t i = 0; i < all_reasons.size(); ++i)
            by_reason[i] += (h.result.reasons & all_reasons[i]) != 0;
    }
};

void put_number(writer& out, std::uint64_t n)
{
    out.put(std::to_string(n));
}

} // namespace

int run_scan(const scan_args& args)
{
    const std::vector<std::string> inputs = args.find.inputs.empty() ? std::vector<std::string>{"-"} : args.find.inputs;
    const scan_options options{{args.common.as_of, region_rule::strict}, args.find.fifteen, args.find.near};
    writer out(1, args.common.bom);
    // True only when rows are written for single numbers; --only-count in a table format writes
    // its rows where an input ends.
    const bool rows_out = args.common.output != format::text && !args.only_count && !args.summary;
    // The rows of the numbers, or with --only-count of each input's count.
    row_writer rows(out, args.common.output,
                    args.only_count ? std::vector<std::string_view>{"path", "count"}
                                    : std::vector<std::string_view>(scan_fields.begin(), scan_fields.end()));
    // Indexed by b.input, so the line and offset of one input never run on into another's.
    std::vector<input_place> places(inputs.size());
    scan_counts counts;
    // A failed input does not end the run; it is remembered here and turns the exit status into 2.
    bool failed = false;
    find_in_inputs(inputs, options, {}, [&](found_block& b) {
        input_place& place = places[b.input];
        const std::string shown = shown_name(inputs[b.input]);
        // Such an input is left out of the inputs total and gets no count of its own.
        if (b.event == found_block::what::not_opened) {
            diagnose(
                say(message_language(), "{input}: {error}", {{"input", shown}, {"error", std::strerror(b.error)}}));
            failed = true;
            return out.ok();
        }
        if (b.event == found_block::what::input_end) {
            ++counts.inputs;
            if (b.error != 0) {
                diagnose(say(message_language(), "{input}: cannot read: {error}",
                             {{"input", shown}, {"error", std::strerror(b.error)}}));
                failed = true;
            } else if (b.changed) {
                diagnose(say(message_language(),
                             "{input}: changed while it was read: the file became shorter; the numbers are those of "
                             "what was read",
                             {{"input", shown}}));
                failed = true;
            }
            // Reached after a read error too: the count is then of what was read, and 0 is printed
            // like any other count.
            if (args.only_count && args.common.output == format::text) {
                put_visible(out, shown);
                out.put(':');
                put_number(out, place.found);
                out.put('\n');
            } else if (args.only_count) {
                row_out row(rows, shown.size());
                row.text(shown);
                row.integer(static_cast<std::int64_t>(place.found));
                row.end();
            }
            return out.ok();
        }
        const byte_block& block = b.block;
        // block.offset is the place of bytes[first] in the input: with offset 4096 and first 10,
        // index 15 gives 4101.
        const auto absolute = [&](std::size_t at) { return block.offset + (at - block.first); };
        // size is an end index into bytes here, not a length from first, so what lies before first
        // is not counted.
        counts.bytes += block.size - block.first;
        for (const scan_hit& h : b.hits) {
            // Counted before the modes part, since --summary and the exit status need the hits
            // that --only-count and --summary do not print.
            counts.add(h);
            ++place.found;
            if (args.only_count || args.summary)
                continue;
            const std::uint64_t offset = absolute(h.offset);
            const std::uint64_t line = place.lines + h.line + 1;
            // Counts bytes, not characters, from 1: a line starting at 4000 and a hit at 4101 give
            // column 102. When the hit's line began in an earlier block, its start comes from
            // place.
            const std::uint64_t column =
                offset - (h.line_start == no_line_start ? place.line_start : absolute(h.line_start)) + 1;
            // A view into the block's bytes, used only within this call.
            const std::string_view number(block.bytes.data() + h.offset, h.length);
            if (!rows_out) {
                put_visible(out, shown);
                out.put(':');
                put_number(out, line);
                out.put(':');
                put_number(out, column);
                out.put(':');
                out.put(number);
                if (!h.valid()) {
                    out.put(": near miss: ");
                    // The cast takes the bits as one reason, which holds while a near miss has
                    // exactly one set.
                    out.put(reason_message(static_cast<reason>(h.result.reasons), number, h.result, options.check));
                }
                out.put('\n');
                continue;
            }
            row_out row(rows, shown.size() + 64);
            // The calls from here to the list follow the order of scan_fields, one for each name;
            // a field added there needs its call at the same position.
            row.text(shown);
            row.integer(static_cast<std::int64_t>(line));
            row.integer(static_cast<std::int64_t>(column));
            row.integer(static_cast<std::int64_t>(offset));
            row.plain(number);
            row.plain(kind_code(h.result.number_kind));
            row.boolean(h.valid());
            row.list(h.valid() ? std::string_view{} : reason_code(static_cast<reason>(h.result.reasons)));
            row.end();
        }
        // Only now, after the loop: added earlier, this block's breaks would be counted twice in
        // its hits' lines.
        place.lines += b.lines.breaks;
        // A block without a line break leaves line_start alone, as its line goes on into the next
        // block.
        if (b.lines.last_start != no_line_start)
            place.line_start = absolute(b.lines.last_start);
        if (block.waits)
            out.flush();
        return out.ok();
    });
    if (args.summary) {
        // names, values and said run in parallel. Both loops over the kinds skip foreign_2017;
        // skipping it in one alone would put later counts beside the wrong words.
        std::vector<std::string_view> names{"inputs", "bytes", "numbers", "near"};
        std::vector<std::uint64_t> values{counts.inputs, counts.bytes, counts.numbers, counts.near};
        for (std::size_t i = 0; i < all_kinds.size(); ++i)
            if (all_kinds[i] != kind::foreign_2017) { // never valid, never found
                names.push_back(kind_code(all_kinds[i]));
                values.push_back(counts.by_kind[i]);
            }
        for (std::size_t i = 0; i < all_reasons.size(); ++i) {
            names.push_back(reason_code(all_reasons[i]));
            values.push_back(counts.by_reason[i]);
        }
        // The words in the reader's language; a table's names are the codes.
        const language l = args.common.lang;
        std::vector<std::string_view> said{translate(l, "summary", "inputs"), translate(l, "summary", "bytes"),
                                           translate(l, "summary", "numbers"), translate(l, "summary", "near")};
        for (kind k : all_kinds)
            if (k != kind::foreign_2017)
                said.push_back(l == language::chinese ? kind_chinese(k) : kind_code(k));
        for (reason r : all_reasons)
            said.push_back(reason_name(r, l));
        put_summary(out, args.common.output, names, said, values);
    } else if (rows_out || (args.only_count && args.common.output != format::text)) {
        // Also called when no row was written, so a table without hits is still completed.
        rows.finish();
    }
    const int stopped = platform::stop_signal();
    // As with grep, 0 when something was found, near misses included, and 1 when nothing was. A
    // write error, a stop signal or a failed input replaces that: nothing found and one input
    // unopened gives 2.
    return exit_status(finish_output(out, counts.numbers + counts.near > 0 ? 0 : exit_invalid), stopped, !failed);
}

} // namespace velunor::cli
