// The inputs of scan and redact in blocks over the ordered ring: one reader at a time, the finder beside it.
#include "finder.hpp"

#include <cerrno>
#include <atomic>
#include <memory>
#include <mutex>

#include "ordered_output.hpp"
#include "platform.hpp"

namespace velunor::cli {

std::string shown_name(const std::string& name)
{
    return name == "-" ? "(standard input)" : name;
}

void find_in_inputs(const std::vector<std::string>& names, const idnumber::scan_options& options,
                    const std::function<void(found_block&)>& work, const std::function<bool(found_block&)>& drain)
{
    // A block in a core's cache, and enough of them for one large file to keep every thread busy.
    constexpr std::size_t block_size = 1 << 20;
    const idnumber::registry& regions = idnumber::registry::instance();
    const unsigned threads = worker_threads();
    std::vector<found_block> slots(2 * threads);
    std::size_t next_input = 0, current = 0;
    int fd = -1;
    std::unique_ptr<block_reader> reader;
    // The reader is made and ended by the taker, and cancelled by the drain when it stops the run.
    std::mutex reader_mutex;
    std::atomic<bool> stopping{false};
    const auto close_current = [&] {
        if (fd > 0)
            platform::close_input(fd);
        fd = -1;
        const std::lock_guard<std::mutex> lock(reader_mutex);
        reader.reset();
    };
    run_ordered(
        slots, threads,
        [&](found_block& s) {
            if (platform::stop_signal() != 0 || stopping)
                return false;
            s.hits.clear();
            s.lines = {};
            s.error = 0;
            s.changed = false;
            if (!reader) {
                if (next_input == names.size())
                    return false;
                current = next_input++;
                s.input = current;
                int error = 0;
                fd = names[current] == "-" ? 0 : platform::open_input(names[current].c_str(), error);
                if (fd < 0) {
                    s.event = found_block::what::not_opened;
                    s.error = error != 0 ? error : EIO;
                    return true;
                }
                const std::lock_guard<std::mutex> lock(reader_mutex);
                reader = std::make_unique<block_reader>(fd, block_size);
            }
            s.input = current;
            if (reader->next(s.block)) {
                s.event = found_block::what::block;
                return true;
            }
            s.event = found_block::what::input_end;
            s.error = reader->error();
            s.changed = reader->changed();
            close_current();
            return true;
        },
        [&](found_block& s) {
            if (s.event != found_block::what::block)
                return;
            s.lines = idnumber::scan_block(s.block.text(), s.block.first, options, regions, s.hits);
            if (work)
                work(s);
        },
        [&](found_block& s) {
            const bool go = drain(s) && platform::stop_signal() == 0;
            if (!go) {
                stopping = true;
                const std::lock_guard<std::mutex> lock(reader_mutex);
                if (reader)
                    reader->cancel();
            }
            return go;
        });
    close_current();
}

} // namespace velunor::cli
