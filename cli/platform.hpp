// The few calls that differ between POSIX and Windows: raw reads and writes, terminals, broken pipes.
#pragma once

#include <cstddef>
#include <string_view>

namespace velunor::cli::platform {

// Broken pipes become write errors instead of a signal; standard streams in binary mode.
void prepare_streams();
bool is_terminal(int fd);

enum class io_status { ok, end, closed, failed };

// Reads up to `size` bytes; `got` is 0 with status end at the end of input.
io_status read_some(int fd, char* data, std::size_t size, std::size_t& got, int& error_number);
// Writes everything; closed when the reader has gone away.
io_status write_all(int fd, const char* data, std::size_t size, int& error_number);

// Standard input mapped into memory from its current offset, when it is a regular file that can be
// mapped; otherwise none (a pipe, a terminal), and it is read instead. Taking the
// view moves the offset to the end, as reading it would.
class mapped_input {
public:
    static mapped_input of_standard_input();
    mapped_input(const mapped_input&) = delete;
    mapped_input& operator=(const mapped_input&) = delete;
    mapped_input(mapped_input&& other) noexcept;
    ~mapped_input();

    bool mapped() const { return mapped_; }
    std::string_view view() const { return view_; }

private:
    mapped_input() = default;
    bool mapped_ = false;
    void* base_ = nullptr;
    std::size_t length_ = 0;
    std::string_view view_;
};

} // namespace velunor::cli::platform
