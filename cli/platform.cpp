// The few POSIX calls: raw reads and writes, opening files, what an input is, terminals, broken pipes, stop signals.
// (Windows has its own layer, cli/windows/platform_windows.cpp.)
#include "platform.hpp"

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velunor::cli::platform {

namespace {

volatile std::sig_atomic_t stop_requested = 0;

extern "C" void note_stop(int signal_number)
{
    if (stop_requested != 0) { // asked twice: end as the signal would have
        std::signal(signal_number, SIG_DFL);
        std::raise(signal_number);
        return;
    }
    stop_requested = signal_number;
}

} // namespace

void prepare_streams()
{
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = note_stop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocked read returns, and its loop looks at stop_signal()
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        // A signal ignored by whoever started the program (nohup's SIGHUP) stays ignored.
        if (sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(signal_number, &action, nullptr);
    }
}

bool is_terminal(int fd)
{
    return isatty(fd) == 1;
}

int stop_signal()
{
    return stop_requested;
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
        if (errno == EINTR && stop_requested == 0)
            continue;
        if (errno == EINTR) { // a stop: the caller sees no bytes and looks at stop_signal()
            got = 0;
            return io_status::ok;
        }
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
            // The reader has gone: EPIPE from a pipe, ECONNRESET from a socket it closed with bytes unread.
            return errno == EPIPE || errno == ECONNRESET ? io_status::closed : io_status::failed;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return io_status::ok;
}

input_kind describe_input(int fd)
{
    input_kind kind;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return kind;
    kind.file = true;
    kind.size = static_cast<std::uint64_t>(status.st_size);
    const off_t offset = lseek(fd, 0, SEEK_CUR);
    kind.offset = offset < 0 ? 0 : static_cast<std::uint64_t>(offset);
    return kind;
}

bool size_now(int fd, std::uint64_t& size)
{
    struct stat status {};
    if (fstat(fd, &status) != 0)
        return false;
    size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

bool readable(int fd, int milliseconds)
{
    pollfd p{fd, POLLIN, 0};
    const int n = poll(&p, 1, milliseconds);
    if (n < 0 && errno == EINTR)
        return false;
    // An error or a hang-up is readable too: the read that follows tells which.
    return n != 0;
}

int open_output(const char* path, int& error_number)
{
    int fd;
    do
        fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        error_number = errno;
    return fd;
}

bool close_output(int fd, int& error_number)
{
    if (close(fd) != 0 && errno != EINTR) {
        error_number = errno;
        return false;
    }
    return true;
}

int open_input(const char* path, int& error_number)
{
    int fd;
    do
        fd = open(path, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error_number = errno;
        return -1;
    }
    // A folder opens, and its first read fails: refused here, before anything is read.
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        close(fd);
        error_number = EISDIR;
        return -1;
    }
    return fd;
}

void close_input(int fd)
{
    close(fd);
}

bool names_file(const char* path)
{
    struct stat status {};
    return stat(path, &status) == 0 && !S_ISDIR(status.st_mode);
}

bool random_bytes(unsigned char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = getrandom(data, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool write_private_file(const char* path, const char* data, std::size_t size, int& error_number, bool& limited)
{
    limited = true;
    error_number = 0;
    int fd;
    do
        fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error_number = errno;
        return false;
    }
    // The umask only takes bits away from 0600; set it all the same, before anything is written.
    bool ok = fchmod(fd, 0600) == 0 && write_all(fd, data, size, error_number) == io_status::ok && fsync(fd) == 0;
    if (!ok && error_number == 0)
        error_number = errno;
    if (close(fd) != 0 && ok) {
        error_number = errno;
        ok = false;
    }
    if (!ok)
        unlink(path); // no half-written secret left behind
    return ok;
}

bool readable_by_others(int fd, unsigned& mode)
{
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        mode = 0;
        return false;
    }
    mode = static_cast<unsigned>(status.st_mode & 07777);
    return (status.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

unsigned usable_processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 0;
    return static_cast<unsigned>(CPU_COUNT(&set));
}

} // namespace velunor::cli::platform
