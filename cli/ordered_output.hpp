// Work done in pieces on several threads and handed on in the order it was taken: every parallel writer's ring.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace velunor::cli {

// How many threads a parallel run starts: one for each processor it may use, up to 16 (more gained nothing
// measurable). On fewer processors than the machine has, more threads only take turns and spread each
// block's rows over more of the cache.
unsigned worker_threads();

// A slot's state, set by one thread and waited for by another. A mutex and a condition variable rather than
// std::atomic::wait: where a system has no futex, libstdc++ 12 (MinGW's) waits on a condition variable without
// holding its mutex from the check to the wait, so a change made in between is never seen and the wait never
// ends. A set that nobody waits for makes no system call.
class slot_state {
public:
    void set(int value)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            value_ = value;
        }
        changed_.notify_all(); // the drain may wait for it, and so may the taker of its next piece
    }

    // Waits until `until(value)` holds, and returns the value it held for. It yields a few times before it
    // sleeps: the change is often close, and where threads share a core a yield hands it to the one that makes
    // the change, which costs less than a sleep and a wake-up.
    template <class Until>
    int wait(Until until)
    {
        for (int yields = 0; yields < 16; ++yields) {
            if (const int value = value_; until(value))
                return value;
            std::this_thread::yield();
        }
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return until(value_.load()); });
        return value_;
    }

    // Wakes every waiter to look again, for a condition outside the state.
    void wake()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<int> value_ = 0; // set under the mutex, read also without it
};

// Runs `threads` workers over a ring of slots (callers give two per worker). Each worker in turn takes the next
// piece with `take(slot)` (called in the order of the pieces, one at a time, and false once none is left), works
// on it with `work(slot)` beside the others, and the calling thread hands each slot to `drain(slot)` in the order
// the pieces were taken, until one returns false. So the output is that of one thread and memory stays flat;
// `take` may block (a pipe) without holding up the slots already done.
// Whichever worker is free takes the next piece: no worker waits for another's wake-up to take its own.
template <class Slot, class Take, class Work, class Drain>
void run_ordered(std::vector<Slot>& slots, unsigned threads, Take take, Work work, Drain drain)
{
    const std::size_t ring = slots.size();
    enum : int { slot_free = 0 /* a new state's value */, slot_taken, slot_ready, slot_end };
    struct alignas(64) padded_state : slot_state {}; // a cache line each: the threads write them all the time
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
                // Its last piece drained, or the run over.
                states[k].wait([&](int s) { return s == slot_free || stop; });
                if (stop)
                    return;
                got = take(slots[k]);
                taken_all = !got;
                states[k].set(slot_taken);
            }
            if (got)
                work(slots[k]);
            states[k].set(got ? slot_ready : slot_end);
            if (!got)
                return;
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back(worker);
    for (std::uint64_t w = 0;; ++w) {
        slot_state& state = states[w % ring];
        const int s = state.wait([](int s) { return s == slot_ready || s == slot_end; });
        if (s == slot_end || !drain(slots[w % ring]))
            break;
        state.set(slot_free);
    }
    stop = true;
    for (padded_state& s : states)
        s.wake();
    for (std::thread& t : workers)
        t.join();
}

} // namespace velunor::cli
