// libFuzzer target for velunor-cli's input reader: the lines it hands on, from a file and from a pipe written
// in pieces, are the input's lines (LF or CR LF, blank ones skipped, a leading byte-order mark dropped, the
// last without its break), and those longer than the longest kept come as a prefix and their counts.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fuzz_check.hpp"
#include "input.hpp"

using namespace velunor;

namespace {

constexpr std::size_t longest =
    40; // small, so that short inputs cross blocks and have long lines (above the 32 characters shown)

struct line {
    std::string text; // a kept line, or a long line's prefix
    bool cut = false;
    std::uint64_t bytes = 0, characters = 0;
    bool operator==(const line&) const = default;
};

std::vector<line> expected(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::vector<line> out;
    while (!text.empty()) {
        const std::size_t newline = std::min(text.find('\n'), text.size());
        std::string_view l = text.substr(0, newline);
        if (l.ends_with('\r')) // a last line without its break too, as check reads it
            l.remove_suffix(1);
        text.remove_prefix(std::min(newline + 1, text.size()));
        if (l.empty())
            continue;
        if (l.size() <= longest) {
            out.push_back({std::string(l)});
            continue;
        }
        const cli::long_line cut = cli::long_line_of(l);
        out.push_back({cut.prefix, true, cut.bytes, cut.characters});
    }
    return out;
}

std::vector<line> read_all(int fd)
{
    cli::line_reader reader(fd, 0, longest);
    cli::line_block block;
    std::vector<line> out;
    while (reader.next(block)) {
        cli::for_each_line(block.lines, [&](std::string_view l) { out.push_back({std::string(l)}); });
        if (block.long_one)
            out.push_back({block.long_one->prefix, true, block.long_one->bytes, block.long_one->characters});
    }
    fuzz::require(reader.error() == 0 && !reader.changed(), "the reader reads a whole input without error");
    return out;
}

// A kept line longer than `longest` may come whole from within a block, as check reads it: the same line.
std::vector<line> as_check_reads(std::vector<line> lines)
{
    for (line& l : lines)
        if (!l.cut && l.text.size() > longest) {
            const cli::long_line cut = cli::long_line_of(l.text);
            l = {cut.prefix, true, cut.bytes, cut.characters};
        }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t piece = 1 + data[0] % 37; // the pipe's writes, so that reads end anywhere
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::vector<line> want = expected(text);

    const int file = memfd_create("fuzz_input", 0);
    fuzz::require(file >= 0 && write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                      lseek(file, 0, SEEK_SET) == 0,
                  "the file is written");
    fuzz::require(as_check_reads(read_all(file)) == want, "a file's lines are the input's");
    close(file);

    int ends[2];
    fuzz::require(pipe(ends) == 0, "the pipe opens");
    std::thread writer([&] {
        for (std::size_t at = 0; at < text.size(); at += piece)
            if (write(ends[1], text.data() + at, std::min(piece, text.size() - at)) < 0)
                break;
        close(ends[1]);
    });
    const std::vector<line> got = as_check_reads(read_all(ends[0]));
    writer.join();
    close(ends[0]);
    fuzz::require(got == want, "a pipe's lines are the input's");
    return 0;
}
