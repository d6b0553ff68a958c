// The few calls that differ between POSIX and Windows: raw reads and writes, terminals, broken pipes.
#include "platform.hpp"

#include <cerrno>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <csignal>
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

} // namespace velunor::cli::platform
