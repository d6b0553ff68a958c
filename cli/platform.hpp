// The few calls that differ between POSIX and Windows: raw reads and writes, terminals, broken pipes.
#pragma once

#include <cstddef>

namespace velunor::cli::platform {

// Broken pipes become write errors instead of a signal; standard streams in binary mode.
void prepare_streams();
bool is_terminal(int fd);

enum class io_status { ok, end, closed, failed };

// Reads up to `size` bytes; `got` is 0 with status end at the end of input.
io_status read_some(int fd, char* data, std::size_t size, std::size_t& got, int& error_number);
// Writes everything; closed when the reader has gone away.
io_status write_all(int fd, const char* data, std::size_t size, int& error_number);

} // namespace velunor::cli::platform
