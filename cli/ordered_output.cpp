// The thread count of every parallel run over the ordered ring.
#include "ordered_output.hpp"

#include <algorithm>

#include "platform.hpp"

namespace velunor::cli {

unsigned worker_threads()
{
    const unsigned usable = platform::usable_processors();
    return std::clamp(usable != 0 ? usable : std::thread::hardware_concurrency(), 1u, 16u);
}

} // namespace velunor::cli
