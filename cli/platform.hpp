// The few calls that differ between POSIX and Windows: raw reads and writes, opening files, what an input is,
// terminals, broken pipes, the signals that stop a run, and the processors a run may use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velunor::cli::platform {

// Broken pipes become write errors instead of a signal; standard streams in binary mode; SIGINT, SIGTERM and
// SIGHUP (Ctrl+C and Ctrl+Break on Windows) noted for stop_signal() rather than ending the process at once.
void prepare_streams();
bool is_terminal(int fd);
// The signal that asked the run to stop, or 0; a second one ends the process as it would have.
int stop_signal();

enum class io_status { ok, end, closed, failed };

// Reads up to `size` bytes; `got` is 0 with status end at the end of input.
io_status read_some(int fd, char* data, std::size_t size, std::size_t& got, int& error_number);
// Writes everything; closed when the reader has gone away.
io_status write_all(int fd, const char* data, std::size_t size, int& error_number);

// What an input is: a file on disk, whose reads never wait (and whose size, when it states one, tells whether
// it shrank while it was read), or anything else (a pipe, a terminal, a device), whose reads may wait.
struct input_kind {
    bool file = false;
    std::uint64_t size = 0; // a file's size as it states it (0 for many files of /proc, which hold more)
    std::uint64_t offset = 0;
};
input_kind describe_input(int fd);
// A file's size now, or false when it cannot be told.
bool size_now(int fd, std::uint64_t& size);
// Whether a read of `fd` would return at once, waiting up to `milliseconds` for it.
bool readable(int fd, int milliseconds);

// A file opened for reading by its UTF-8 name, or -1 with `error_number` set (a folder is EISDIR); close_input
// closes it.
int open_input(const char* path, int& error_number);
void close_input(int fd);
// A file created or emptied for writing by its UTF-8 name, or -1 with `error_number` set; close_output closes it
// and says whether what was written got there (false with `error_number`).
int open_output(const char* path, int& error_number);
bool close_output(int fd, int& error_number);
// Whether a path names something that is there and is no folder.
bool names_file(const char* path);

// `size` bytes from the system's random source (getrandom, BCryptGenRandom); false when it gives none.
bool random_bytes(unsigned char* data, std::size_t size);

// A new file that holds a secret: made only where nothing has the name (never replacing a file), readable and
// writable by its owner alone (mode 0600; on Windows made with an access list of the user's account only, nothing
// inherited), holding `data`, flushed to the disk. `limited` is false when a file was written that could
// not be limited to its owner (Windows); `error_number` tells a failure (EEXIST: the name is taken).
bool write_private_file(const char* path, const char* data, std::size_t size, int& error_number, bool& limited);
// Whether users other than the owner of an open file may read it (its group or others, by its mode bits; on
// Windows an account of its access list beside the owner, the system and the administrators), and its mode bits
// (0 on Windows); false where that cannot be told.
bool readable_by_others(int fd, unsigned& mode);

// The processors this process may run on (fewer than the machine's under taskset or a container's limit);
// 0 when that cannot be told.
unsigned usable_processors();

#ifdef _WIN32
// Windows' start (from wmain): `program` given the UTF-16 command line in UTF-8, with standard output and error
// that are consoles written to them in UTF-16; its status.
int run_program(int argc, wchar_t** wide_argv, int (*program)(int argc, char** argv));
#endif

} // namespace velunor::cli::platform
