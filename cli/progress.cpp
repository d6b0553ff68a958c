// Progress on standard error: a line redrawn in place, at most five times a second, after the first second.
#include "progress.hpp"

#include <cstdio>

namespace velunor::cli {

progress::progress(bool enabled, std::string_view what, std::uint64_t total)
    : enabled_(enabled), what_(what), total_(total), start_(std::chrono::steady_clock::now()), last_(start_)
{}

void progress::show(std::uint64_t done)
{
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200))
        return;
    last_ = now;
    shown_ = true;
    if (total_ > 0)
        std::fprintf(stderr, "\r%s %llu of %llu (%.0f%%)", what_.c_str(), static_cast<unsigned long long>(done),
                     static_cast<unsigned long long>(total_),
                     100.0 * static_cast<double>(done) / static_cast<double>(total_));
    else
        std::fprintf(stderr, "\r%s %llu", what_.c_str(), static_cast<unsigned long long>(done));
    std::fflush(stderr);
}

void progress::finish()
{
    if (shown_) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
    }
}

} // namespace velunor::cli
