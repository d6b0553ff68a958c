// make: the numbers of a plan drawn in order, as text lines (on several threads when there are many) or rows.
#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

// The fields of a made number's row: the kinds' and the near misses' only when asked for, so that a resident's
// rows stay as they were.
std::size_t made_fields(const make_plan& plan)
{
    return plan.kinds_asked() ? make_fields.size() : make_resident_fields;
}

// The words of a request that leave no number, alone or together: "--born 2030", "--age 18 and --born 2010".
std::string emptied_by(const make_request& request, const civil_date& as_of, const registry& regions, language l)
{
    struct word {
        std::string_view name;
        const std::optional<std::string>& value;
    };
    const word words[] = {{"--region", request.region}, {"--born", request.born}, {"--age", request.age}};
    const auto fits = [&](unsigned chosen) {
        make_request alone;
        alone.all = true;
        alone.codes = request.codes;
        alone.only_sex = request.only_sex;
        if (chosen & 1)
            alone.region = request.region;
        if (chosen & 2)
            alone.born = request.born;
        if (chosen & 4)
            alone.age = request.age;
        if (!alone.born && !alone.age) // no birth dates chosen: any, not the default ages
            alone.born = "1900..9999";
        const auto plan = plan_make(alone, as_of, regions);
        return plan && plan.value().space().size() > 0;
    };
    const std::string_view codes = code_set_name(request.codes);
    // The fewest words that leave nothing: one alone, else two, else all three.
    for (unsigned size = 1; size <= 3; ++size)
        for (unsigned chosen = 1; chosen < 8; ++chosen) {
            if (static_cast<unsigned>(__builtin_popcount(chosen)) != size || fits(chosen))
                continue;
            bool given = true;
            for (unsigned i = 0; i < 3; ++i)
                given &= !(chosen & (1u << i)) || words[i].value.has_value();
            if (!given)
                continue;
            std::string out;
            for (unsigned i = 0, n = 0; i < 3; ++i) {
                if (!(chosen & (1u << i)))
                    continue;
                out += n++ == 0 ? "" : translate(l, "list", " and ");
                out.append(words[i].name).append(" ").append(*words[i].value);
            }
            if (chosen & 1)
                out = say(l, "{words} (with --codes {codes})", {{"words", out}, {"codes", codes}});
            return size == 1 ? say(l, "{words} leaves no number", {{"words", out}})
                             : say(l, "{words} leave no number", {{"words", out}});
        }
    return request.only_sex ? say(l, "--codes {codes} and --sex leave no number", {{"codes", codes}})
                            : say(l, "--codes {codes} leaves no number", {{"codes", codes}});
}

constexpr std::uint64_t numbers_chunk = 1024; // numbers a worker makes at a time

// make's text output on the machine's threads: chunks of numbers made in turn and written in order.
void write_numbers_in_parallel(const make_plan& plan, writer& out, progress& shown)
{
    struct chunk_slot {
        std::vector<char> bytes = std::vector<char>(numbers_chunk * 20); // a near miss has up to 19 characters
        std::size_t size = 0;
        std::uint64_t first = 0, end = 0; // the indexes of its first number and of the one after its last
    };
    const std::uint64_t count = plan.count();
    const unsigned threads = worker_threads();
    std::vector<chunk_slot> slots(2 * threads);
    std::uint64_t next = 0;
    run_ordered(
        slots, threads,
        [&](chunk_slot& s) {
            s.first = next;
            s.end = next = std::min(count, next + numbers_chunk);
            return s.first < count;
        },
        [&](chunk_slot& s) {
            char* at = s.bytes.data();
            if (plan.faults().empty()) {
                for (std::uint64_t i = s.first; i < s.end; ++i) {
                    const drawn n = plan.at(i);
                    compose(n.code, n.birth.year, n.birth.month, n.birth.day, n.sequence, at);
                    at[18] = '\n';
                    at += 19;
                }
            } else {
                for (std::uint64_t i = s.first; i < s.end; ++i) {
                    const made m = plan.number(i);
                    std::memcpy(at, m.characters.data(), m.length);
                    at[m.length] = '\n';
                    at += m.length + 1;
                }
            }
            s.size = static_cast<std::size_t>(at - s.bytes.data());
        },
        [&](chunk_slot& s) {
            out.put_through(std::string_view(s.bytes.data(), s.size));
            shown.at(s.end);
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
    const bool drawn_seed = !request.seed && !request.all;
    if (drawn_seed)
        request.seed = fresh_seed();
    const language l = args.common.lang;
    auto planned = plan_make(request, as_of, regions);
    const bool empty = planned && planned.value().space().size() == 0;
    if (!planned || empty) {
        const bool nothing = empty || (planned.cause().part == make_part::count && planned.cause().fit == 0);
        if (nothing) { // the space is empty: say which words emptied it
            const std::string why = emptied_by(request, as_of, regions, l);
            diagnose(request.all ? say(l, "--all: no number fits: {why}", {{"why", why}})
                                 : say(l, "--count {count}: no number fits: {why}",
                                       {{"count", std::to_string(request.count)}, {"why", why}}));
        } else if (planned.cause().part == make_part::age && !request.age && !request.born) { // the default's
            diagnose(say(l, "{message} (--age or --born choose other birth dates)", {{"message", planned.error(l)}}));
        } else {
            diagnose("--" + std::string(part_name(planned.cause().part)) + ": " + planned.error(l));
        }
        return exit_usage;
    }
    const make_plan& plan = planned.value();
    const std::uint64_t count = plan.count();
    // A draw that cannot be made again unless its seed is known: said where a person sees it, or when asked.
    if (drawn_seed && (args.verbose || platform::is_terminal(2)))
        diagnose(
            say(l, "seed {seed} (--seed {seed} makes these numbers again)", {{"seed", std::to_string(*request.seed)}}));

    writer out(1, args.common.bom);
    const std::size_t fields = made_fields(plan);
    row_writer rows(out, args.common.output, field_names(std::span(make_fields).first(fields)));
    progress shown(platform::is_terminal(2) && !platform::is_terminal(1), translate(l, "progress", "made"), count);
    if (args.common.output == format::text && count >= 4 * numbers_chunk) {
        write_numbers_in_parallel(plan, out, shown);
    } else {
        // A stop signal ends the run after the row in hand, so that the output is whole rows.
        for (std::uint64_t i = 0; i < count && out.ok() && platform::stop_signal() == 0; ++i) {
            const made m = plan.number(i);
            if (args.common.output == format::text) { // the number alone
                out.put(m.text());
                out.put('\n');
            } else {
                put_row(rows, made_row(plan, m), fields);
            }
            shown.tick(i);
        }
    }
    shown.finish();
    rows.finish();
    const int status = finish_output(out, 0);
    return exit_status(status, platform::stop_signal(), true);
}

} // namespace velunor::cli
