// Progress on standard error: a line redrawn in place, at most five times a second, after the first second.
#include "progress.hpp"

#include <cstdio>
#include <string>

#include "status.hpp"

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
    const std::string count = std::to_string(done);
    if (total_ > 0) {
        char percent[8];
        std::snprintf(percent, sizeof percent, "%.0f", 100.0 * static_cast<double>(done) / static_cast<double>(total_));
        const std::string line =
            idnumber::say(message_language(), "{what} {done} of {total} ({percent}%)",
                          {{"what", what_}, {"done", count}, {"total", std::to_string(total_)}, {"percent", percent}});
        std::fprintf(stderr, "\r%s", line.c_str());
    } else {
        std::fprintf(stderr, "\r%s %s", what_.c_str(), count.c_str());
    }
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
