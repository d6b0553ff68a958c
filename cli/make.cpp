// make: the numbers of a plan drawn in order, as text lines (on several threads when there are many) or rows.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "layout.hpp"
#include "ordered_output.hpp"
#include "platform.hpp"
#include "progress.hpp"
#include "subcommands.hpp"

namespace velunor::cli {

using namespace velunor::idnumber;

namespace {

// One made number's row in each format.
void write_made(row_writer& rows, writer& out, format f, const drawn& n, const registry& regions,
                const civil_date& as_of, std::vector<cell>& cells)
{
    char number[18];
    compose(n.code, n.birth.year, n.birth.month, n.birth.day, n.sequence, number);
    if (f == format::text) {
        out.put(std::string_view(number, 18));
        out.put('\n');
        return;
    }
    const division d = regions.describe(*n.entry, n.birth.year, as_of.year);
    char code[6], date[10], sequence[3];
    put_digits(code, n.code, 6);
    put_digits(sequence, static_cast<std::uint32_t>(n.sequence), 3);
    format_iso_date(n.birth, date);
    const auto name = [](std::string_view s) { return s.empty() ? cell::none() : cell::of(s); };
    cells.clear();
    cells.push_back(cell::of(std::string_view(number, 18)));
    cells.push_back(cell::of(std::string_view(code, 6)));
    cells.push_back(name(d.province));
    cells.push_back(name(d.prefecture));
    cells.push_back(name(d.county));
    cells.push_back(cell::of(std::string_view(date, 10)));
    cells.push_back(cell::of(sex_name(n.sequence % 2 == 1)));
    cells.push_back(cell::of(std::string_view(sequence, 3)));
    rows.row(cells);
}

constexpr std::uint64_t numbers_chunk = 1024; // numbers a worker makes at a time

// make's text output on the machine's threads: chunks of numbers made in turn and written in order.
void write_numbers_in_parallel(const make_plan& plan, writer& out, progress& shown)
{
    struct chunk_slot {
        std::vector<char> bytes = std::vector<char>(numbers_chunk * 19);
        std::size_t size = 0;
        std::uint64_t first = 0; // the index of its first number
    };
    const std::uint64_t count = plan.count();
    const unsigned threads = worker_threads();
    std::vector<chunk_slot> slots(2 * threads);
    std::uint64_t next = 0;
    run_ordered(
        slots, threads,
        [&](chunk_slot& s) {
            s.first = next;
            next = std::min(count, next + numbers_chunk);
            return s.first < count;
        },
        [&](chunk_slot& s) {
            char* at = s.bytes.data();
            for (std::uint64_t i = s.first, end = std::min(count, i + numbers_chunk); i < end; ++i) {
                const drawn n = plan.at(i);
                compose(n.code, n.birth.year, n.birth.month, n.birth.day, n.sequence, at);
                at[18] = '\n';
                at += 19;
            }
            s.size = static_cast<std::size_t>(at - s.bytes.data());
        },
        [&](chunk_slot& s) {
            out.put(std::string_view(s.bytes.data(), s.size));
            shown.at(s.first + s.size / 19);
            return out.ok() && platform::stop_signal() == 0;
        });
}

} // namespace

int run_make(const make_args& args)
{
    const registry& regions = registry::instance();
    const civil_date as_of = args.common.as_of;
    make_request request = args.request;
    // Without a seed --all runs in index order (code, date, sequence) and --count draws from a fresh seed.
    if (!request.seed && !request.all) {
        std::random_device device;
        request.seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }
    auto planned = plan_make(request, as_of, regions);
    if (!planned) {
        const make_failure& f = planned.cause();
        diagnose("--" + std::string(part_name(f.part)) + (f.part == make_part::count ? " " : ": ") + f.message);
        return exit_usage;
    }
    const make_plan& plan = planned.value();
    const std::uint64_t count = plan.count();

    writer out(1, args.common.bom);
    row_writer rows(out, args.common.output,
                    {"number", "code", "province", "prefecture", "county", "birth_date", "sex", "sequence"});
    progress shown(platform::is_terminal(2) && !platform::is_terminal(1), "made", count);
    std::vector<cell> cells;
    if (args.common.output == format::text && count >= 4 * numbers_chunk) {
        write_numbers_in_parallel(plan, out, shown);
    } else {
        // A stop signal ends the run after the row in hand, so that the output is whole rows.
        for (std::uint64_t i = 0; i < count && out.ok() && platform::stop_signal() == 0; ++i) {
            write_made(rows, out, args.common.output, plan.at(i), regions, as_of, cells);
            shown.tick(i);
        }
    }
    shown.finish();
    rows.finish();
    const int status = finish_output(out, 0);
    const int stopped = platform::stop_signal();
    return stopped != 0 && status != exit_closed ? 128 + stopped : status;
}

} // namespace velunor::cli
