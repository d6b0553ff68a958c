// Work done in pieces on several threads and handed on in the order it was taken: every parallel writer's ring.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace velunor::cli {

// How many threads a parallel run starts: the machine's, up to 16 (more gained nothing measurable).
inline unsigned worker_threads()
{
    return std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
}

// Runs `threads` workers over a ring of slots, two per worker. Each worker in turn takes the next piece with
// `take(slot)` (called in the order of the pieces, one at a time, and false once none is left), works on it
// with `work(slot)` beside the others, and the calling thread hands each slot to `drain(slot)` in the order
// the pieces were taken, until one returns false. So the output is that of one thread and memory stays flat;
// `take` may block (a pipe) without holding up the slots already done.
template <class Slot, class Take, class Work, class Drain>
void run_ordered(std::vector<Slot>& slots, unsigned threads, Take take, Work work, Drain drain)
{
    const std::size_t ring = slots.size();
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::uint64_t> next(ring); // the piece each slot takes next
    std::vector<char> ready(ring), empty(ring);
    for (std::size_t r = 0; r < ring; ++r)
        next[r] = r;
    std::uint64_t claimed = 0;
    bool end = false, stop = false;
    // Pieces are taken in turn, outside the ring's lock, so that a blocked take holds up no one else.
    std::mutex take_mutex;
    std::condition_variable take_turn;
    std::uint64_t turn = 0;
    bool taken_all = false;

    const auto worker = [&] {
        for (;;) {
            std::size_t k = 0;
            std::uint64_t piece = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || end || next[claimed % ring] == claimed; });
                if (stop || end)
                    return;
                piece = claimed++;
                k = piece % ring;
            }
            bool got = false;
            {
                std::unique_lock<std::mutex> lock(take_mutex);
                take_turn.wait(lock, [&] { return turn == piece; });
                got = !taken_all && take(slots[k]);
                taken_all = !got;
                ++turn;
                take_turn.notify_all();
            }
            if (got)
                work(slots[k]);
            const std::lock_guard<std::mutex> lock(mutex);
            ready[k] = 1;
            empty[k] = !got;
            end = end || !got;
            changed.notify_all();
            if (!got)
                return;
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back(worker);
    for (std::uint64_t w = 0;; ++w) {
        const std::size_t k = w % ring;
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return ready[k] != 0; });
        if (empty[k])
            break;
        lock.unlock();
        const bool go = drain(slots[k]);
        lock.lock();
        ready[k] = 0;
        next[k] += ring;
        changed.notify_all();
        if (!go)
            break;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    changed.notify_all();
    for (std::thread& t : workers)
        t.join();
}

} // namespace velunor::cli
