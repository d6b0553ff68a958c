// The few calls that differ between POSIX and Windows: raw reads and writes, terminals, broken pipes.
#include "platform.hpp"

#include <cerrno>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <csignal>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velunor::cli::platform {

void prepare_streams()
{
#ifdef _WIN32
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
#else
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

bool is_terminal(int fd)
{
#ifdef _WIN32
    return _isatty(fd) != 0;
#else
    return isatty(fd) == 1;
#endif
}

io_status read_some(int fd, char* data, std::size_t size, std::size_t& got, int& error_number)
{
    for (;;) {
#ifdef _WIN32
        const int n = _read(fd, data, static_cast<unsigned>(size > 0x40000000 ? 0x40000000 : size));
#else
        const ssize_t n = read(fd, data, size);
#endif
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
#ifdef _WIN32
        const int n = _write(fd, data, static_cast<unsigned>(size > 0x40000000 ? 0x40000000 : size));
#else
        const ssize_t n = write(fd, data, size);
#endif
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
#ifndef _WIN32
    if (base_ != nullptr)
        munmap(base_, length_);
#endif
}

mapped_input mapped_input::of_standard_input()
{
    mapped_input input;
#ifndef _WIN32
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
        input.view_ = std::string_view(static_cast<const char*>(base) + offset, length - static_cast<std::size_t>(offset));
    }
    if (lseek(0, 0, SEEK_END) < 0)
        return mapped_input{};
    input.mapped_ = true;
#endif
    return input;
}

} // namespace velunor::cli::platform
