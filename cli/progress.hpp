// Progress on standard error while a long run works.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace velunor::cli {

// Progress on standard error, shown only on a terminal and only once the work has run a second.
class progress {
public:
    progress(bool enabled, std::string_view what, std::uint64_t total);
    void tick(std::uint64_t done)
    {
        if (enabled_ && (done & 0xffff) == 0)
            show(done);
    }
    // The same, for work counted in large steps.
    void at(std::uint64_t done)
    {
        if (enabled_)
            show(done);
    }
    void finish();

private:
    void show(std::uint64_t done);
    bool enabled_;
    std::string what_;
    std::uint64_t total_;
    std::chrono::steady_clock::time_point start_, last_;
    bool shown_ = false;
};

} // namespace velunor::cli
