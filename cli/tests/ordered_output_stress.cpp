// run_ordered over many runs, short and long, for a given number of seconds: each piece drained once and in
// order, a drain that says stop ends the run, and no run hangs on a wake-up that was lost, which a watchdog
// reports instead of waiting for ever. Its argument is the seconds to run (3 when none is given).
#include "ordered_output.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

struct piece {
    std::uint64_t index = 0;
    std::uint64_t value = 0;
};

struct run_case {
    unsigned threads;
    std::uint64_t pieces;
    std::uint64_t drained_before_stop; // the drain says stop after this many; more than `pieces`: never
};

constexpr run_case cases[] = {
    {1, 0, 1},  {1, 7, 8},   {2, 0, 1},  {2, 1, 2},       {2, 5, 6},       {2, 40, 3},
    {3, 9, 10}, {4, 64, 65}, {4, 64, 1}, {2, 2000, 2001}, {3, 2000, 2001}, {2, 2000, 700},
};

std::uint64_t work_on(std::uint64_t index)
{
    return index * 2654435761u + 1;
}

// One run; whether it drained the pieces it should have, in order, with the work done on each.
bool run_once(const run_case& c)
{
    std::vector<piece> slots(2 * c.threads);
    std::uint64_t next = 0, drained = 0;
    bool in_order = true;
    velunor::cli::run_ordered(
        slots, c.threads,
        [&](piece& p) {
            p.index = next;
            return next++ < c.pieces;
        },
        [&](piece& p) { p.value = work_on(p.index); },
        [&](piece& p) {
            in_order = in_order && p.index == drained && p.value == work_on(p.index);
            return ++drained < c.drained_before_stop;
        });
    const std::uint64_t expected = c.drained_before_stop <= c.pieces ? c.drained_before_stop : c.pieces;
    return in_order && drained == expected;
}

} // namespace

int main(int argc, char** argv)
{
    const auto seconds = std::chrono::seconds(argc > 1 ? std::stoi(argv[1]) : 3);
    const auto end = std::chrono::steady_clock::now() + seconds;
    std::atomic<std::uint64_t> runs_ended{0}, failures{0};
    std::atomic<bool> done{false};
    std::thread runner([&] {
        while (std::chrono::steady_clock::now() < end)
            for (const run_case& c : cases) {
                if (!run_once(c) && ++failures <= 10)
                    std::printf("%u threads, %llu pieces, stop after %llu: drained out of order or too few\n",
                                c.threads, static_cast<unsigned long long>(c.pieces),
                                static_cast<unsigned long long>(c.drained_before_stop));
                ++runs_ended;
            }
        done = true;
    });
    // The longest run takes milliseconds, even under Wine on a loaded machine: ten seconds with none ended is a
    // hang, and the threads that hang cannot be joined.
    for (std::uint64_t seen = 0; !done;) {
        for (int tenth = 0; tenth < 100 && runs_ended == seen && !done; ++tenth)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (runs_ended == seen && !done) {
            std::printf(
                "run %llu has not ended in ten seconds: a worker or the drain waits for a wake-up that was lost\n",
                static_cast<unsigned long long>(seen + 1));
            std::fflush(stdout);
            std::_Exit(1);
        }
        seen = runs_ended;
    }
    runner.join();
    std::printf("run_ordered: %llu runs, %llu wrong\n", static_cast<unsigned long long>(runs_ended.load()),
                static_cast<unsigned long long>(failures.load()));
    return failures == 0 ? 0 : 1;
}
