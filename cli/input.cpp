// Standard input as blocks of whole lines: pieces of a mapped file, or what was read after the unfinished line.
#include "input.hpp"

#include <algorithm>
#include <cstring>

namespace velunor::cli {

line_reader::line_reader(std::size_t block_size)
    : input_(platform::mapped_input::of_standard_input()), rest_(input_.mapped() ? input_.view() : std::string_view{}),
      block_(block_size), end_(input_.mapped() && rest_.empty())
{}

bool line_reader::next(line_block& b)
{
    if (end_)
        return false;
    if (input_.mapped()) {
        const std::size_t newline = rest_.find('\n', std::min(block_, rest_.size()) - 1);
        const std::size_t cut = newline == std::string_view::npos ? rest_.size() : newline + 1;
        b.lines = rest_.substr(0, cut);
        rest_.remove_prefix(cut);
        end_ = rest_.empty();
        return true;
    }
    return read_into(b);
}

// The unfinished line first, then as much input as fits.
bool line_reader::read_into(line_block& b)
{
    const std::size_t size = std::max(block_, carry_.size() * 2);
    if (b.bytes.size() < size)
        b.bytes.resize(size);
    if (!carry_.empty()) // an empty vector's data() may be null, which memcpy must not get
        std::memcpy(b.bytes.data(), carry_.data(), carry_.size());
    std::size_t filled = carry_.size();
    while (!end_ && filled < b.bytes.size()) {
        std::size_t got = 0;
        const auto status = platform::read_some(0, b.bytes.data() + filled, b.bytes.size() - filled, got, error_);
        if (status == platform::io_status::failed) {
            end_ = true;
            return false;
        }
        end_ = status == platform::io_status::end;
        filled += got;
    }
    std::size_t cut = filled;
    if (!end_)
        while (cut > 0 && b.bytes[cut - 1] != '\n')
            --cut;
    carry_.assign(b.bytes.data() + cut, b.bytes.data() + filled);
    b.lines = std::string_view(b.bytes.data(), cut);
    return true;
}

} // namespace velunor::cli
