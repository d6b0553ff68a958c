// The few POSIX calls: raw reads and writes, terminals, broken pipes, a file on standard input mapped.
// (Windows has its own layer, cli/windows/platform_windows.cpp.)
#include "platform.hpp"

#include <cerrno>

#include <csignal>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velunor::cli::platform {

void prepare_streams()
{
    std::signal(SIGPIPE, SIG_IGN);
}

bool is_terminal(int fd)
{
    return isatty(fd) == 1;
}

io_status read_some(int fd, char* data, std::size_t size, std::size_t& got, int& error_number)
{
    for (;;) {
        const ssize_t n = read(fd, data, size);
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return io_status::ok;
        }
        if (n == 0) {
            got = 0;
            return io_status::end;
        }
        if (errno == EINTR)
            continue;
        error_number = errno;
        return io_status::failed;
    }
}

io_status write_all(int fd, const char* data, std::size_t size, int& error_number)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error_number = errno;
            return errno == EPIPE ? io_status::closed : io_status::failed;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return io_status::ok;
}

mapped_input::mapped_input(mapped_input&& other) noexcept
    : mapped_(other.mapped_), base_(other.base_), length_(other.length_), view_(other.view_)
{
    other.mapped_ = false;
    other.base_ = nullptr;
    other.length_ = 0;
}

mapped_input::~mapped_input()
{
    if (base_ != nullptr)
        munmap(base_, length_);
}

mapped_input mapped_input::of_standard_input()
{
    mapped_input input;
    struct stat status {};
    if (fstat(0, &status) != 0 || !S_ISREG(status.st_mode))
        return input;
    const off_t offset = lseek(0, 0, SEEK_CUR);
    if (offset < 0 || offset > status.st_size)
        return input;
    const auto length = static_cast<std::size_t>(status.st_size);
    if (static_cast<std::size_t>(offset) < length) {
        void* base = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, 0, 0);
        if (base == MAP_FAILED)
            return input;
        madvise(base, length, MADV_SEQUENTIAL);
        input.base_ = base;
        input.length_ = length;
        input.view_ =
            std::string_view(static_cast<const char*>(base) + offset, length - static_cast<std::size_t>(offset));
    }
    if (lseek(0, 0, SEEK_END) < 0)
        return mapped_input{};
    input.mapped_ = true;
    return input;
}

} // namespace velunor::cli::platform
