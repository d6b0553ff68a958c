// Work done in pieces on several threads and handed on in the order it was taken: every parallel writer's ring.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform.hpp"

namespace velunor::cli {

// How many threads a parallel run starts: one for each processor it may use, up to 16 (more gained nothing
// measurable). On fewer processors than the machine has, more threads only take turns and spread each
// block's rows over more of the cache.
inline unsigned worker_threads()
{
    const unsigned usable = platform::usable_processors();
    return std::clamp(usable != 0 ? usable : std::thread::hardware_concurrency(), 1u, 16u);
}

// Runs `threads` workers over a ring of slots (callers give two per worker). Each worker in turn takes the next
// piece with `take(slot)` (called in the order of the pieces, one at a time, and false once none is left), works
// on it with `work(slot)` beside the others, and the calling thread hands each slot to `drain(slot)` in the order
// the pieces were taken, until one returns false. So the output is that of one thread and memory stays flat;
// `take` may block (a pipe) without holding up the slots already done.
// Whichever worker is free takes the next piece: no worker waits for another's wake-up to take its own, and a
// slot filled or emptied wakes only the one thread that waits for it, with no system call when none waits.
template <class Slot, class Take, class Work, class Drain>
void run_ordered(std::vector<Slot>& slots, unsigned threads, Take take, Work work, Drain drain)
{
    const std::size_t ring = slots.size();
    enum : int { slot_free, slot_taken, slot_ready, slot_end, slot_stopped };
    struct alignas(64) padded_state { // one cache line each: the threads write them all the time
        std::atomic<int> state{slot_free};
    };
    std::vector<padded_state> states(ring);
    std::atomic<bool> stop{false};
    std::mutex take_mutex; // held while a piece is taken: pieces are taken in order
    std::uint64_t next_piece = 0;
    bool taken_all = false;

    const auto worker = [&] {
        for (;;) {
            std::size_t k = 0;
            bool got = false;
            {
                const std::lock_guard<std::mutex> lock(take_mutex);
                if (stop || taken_all)
                    return;
                k = next_piece++ % ring;
                std::atomic<int>& state = states[k].state;
                for (int s; (s = state.load()) != slot_free;) { // its last piece drained
                    if (stop)
                        return;
                    state.wait(s);
                }
                got = take(slots[k]);
                taken_all = !got;
                state = slot_taken;
            }
            if (got)
                work(slots[k]);
            std::atomic<int>& state = states[k].state;
            state = got ? slot_ready : slot_end;
            state.notify_all(); // the drain may wait for it, and so may the taker of its next piece
            if (!got)
                return;
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back(worker);
    for (std::uint64_t w = 0;; ++w) {
        std::atomic<int>& state = states[w % ring].state;
        int s;
        while ((s = state.load()) == slot_free || s == slot_taken)
            state.wait(s);
        if (s == slot_end || !drain(slots[w % ring]))
            break;
        state = slot_free;
        state.notify_one();
    }
    stop = true;
    for (padded_state& s : states) {
        s.state = slot_stopped;
        s.state.notify_all();
    }
    for (std::thread& t : workers)
        t.join();
}

} // namespace velunor::cli
