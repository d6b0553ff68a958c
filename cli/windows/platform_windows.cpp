// velunor-cli's Windows layer: UTF-8 arguments from the UTF-16 command line, and standard output and error in
// UTF-8 to pipes and files, UTF-16 through WriteConsoleW to a console.
#include "platform.hpp"

#include <windows.h>

#include <aclapi.h>
#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <csignal>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "win_console.hpp"
#include "win_text.hpp"

namespace velunor::cli::platform {

namespace {

struct handle_closer {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
using unique_handle = std::unique_ptr<std::remove_pointer_t<HANDLE>, handle_closer>;

// How many bytes at the end of `text` begin a UTF-8 sequence that the next read completes.
std::size_t incomplete_tail(std::string_view text) noexcept
{
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xc0) == 0x80)
            continue; // a continuation byte: look further back
        const std::size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

// Standard output or error that is a console: the C runtime's descriptor is pointed at a pipe, and a thread
// hands what comes through it to the console as UTF-16. So every writer of the stream (the program's blocks,
// the parser's help and errors, progress) reaches the console the same way, in the order it was written.
class console_relay {
public:
    console_relay(int fd, DWORD std_handle, HANDLE console) : fd_(fd), std_handle_(std_handle), console_(console) {}
    console_relay(const console_relay&) = delete;
    console_relay& operator=(const console_relay&) = delete;
    ~console_relay() { finish(); }

    bool start()
    {
        // The descriptor owns the console's handle and closes it when it takes the pipe: the relay keeps a copy.
        HANDLE copy = nullptr;
        if (DuplicateHandle(GetCurrentProcess(), console_, GetCurrentProcess(), &copy, 0, FALSE,
                            DUPLICATE_SAME_ACCESS) == FALSE) {
            return false;
        }
        console_copy_.reset(copy);
        HANDLE read_end = nullptr;
        HANDLE write_end = nullptr;
        if (CreatePipe(&read_end, &write_end, nullptr, 0) == FALSE)
            return false;
        reader_.reset(read_end);
        const int pipe_fd = _open_osfhandle(reinterpret_cast<intptr_t>(write_end), _O_BINARY | _O_WRONLY);
        if (pipe_fd < 0) {
            CloseHandle(write_end);
            return false;
        }
        // The reader first: a descriptor pointed at a pipe that nobody reads would block once the pipe is full.
        try {
            thread_ = std::thread([this] { relay(); });
        } catch (const std::system_error&) {
            _close(pipe_fd);
            return false;
        }
        // fd_ becomes a second descriptor of the pipe's write end; the first one goes. Should that fail, the
        // thread sees the pipe's end at once and the stream stays the console.
        relaying_ = _dup2(pipe_fd, fd_) == 0;
        _close(pipe_fd);
        if (!relaying_)
            return false;
        SetStdHandle(std_handle_, reinterpret_cast<HANDLE>(_get_osfhandle(fd_)));
        // "\r" and the erase-line sequence of the progress line, where the console knows them (Windows 10 on).
        DWORD mode = 0;
        if (GetConsoleMode(console_copy_.get(), &mode) != FALSE) {
            mode_ = mode;
            SetConsoleMode(console_copy_.get(), mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        }
        return true;
    }

    // Closes the descriptor, so that the thread sees the end of the pipe, writes the rest and ends.
    void finish() noexcept
    {
        if (!thread_.joinable())
            return;
        if (relaying_)
            _close(fd_);
        thread_.join();
        if (!relaying_)
            return;
        relaying_ = false;
        if (mode_)
            SetConsoleMode(console_copy_.get(), *mode_);
        // The console is the standard handle again for the rest of the process, which closes it at its end.
        SetStdHandle(std_handle_, console_copy_.release());
    }

private:
    void relay() noexcept
    {
        std::array<char, 16384> buffer;
        std::size_t kept = 0;
        for (;;) {
            DWORD got = 0;
            if (ReadFile(reader_.get(), buffer.data() + kept, static_cast<DWORD>(buffer.size() - kept), &got,
                         nullptr) == FALSE ||
                got == 0) {
                break;
            }
            const std::string_view text(buffer.data(), kept + got);
            kept = incomplete_tail(text);
            win::write_handle_text(console_copy_.get(), text.substr(0, text.size() - kept));
            std::copy(text.end() - static_cast<std::ptrdiff_t>(kept), text.end(), buffer.begin());
        }
        // A sequence cut short by the end of the stream: written as it is, which shows U+FFFD.
        win::write_handle_text(console_copy_.get(), std::string_view(buffer.data(), kept));
    }

    int fd_;
    DWORD std_handle_;
    HANDLE console_;
    unique_handle console_copy_;
    unique_handle reader_;
    std::optional<DWORD> mode_;
    bool relaying_ = false;
    std::thread thread_;
};

// Memory that a security call allocated with LocalAlloc (an access list), freed with LocalFree.
template <class T>
class local_memory {
public:
    local_memory() = default;
    local_memory(const local_memory&) = delete;
    local_memory& operator=(const local_memory&) = delete;
    ~local_memory()
    {
        if (pointer_ != nullptr)
            LocalFree(pointer_);
    }
    T** out() { return &pointer_; }
    T* get() const { return pointer_; }

private:
    T* pointer_ = nullptr;
};

// An access list that grants the process's user alone full access, into `list`; false when it cannot be made.
bool user_only_list(local_memory<ACL>& list)
{
    HANDLE token_handle = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token_handle) == FALSE)
        return false;
    const unique_handle token(token_handle);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0)
        return false;
    std::vector<unsigned char> user(size);
    if (GetTokenInformation(token.get(), TokenUser, user.data(), size, &size) == FALSE)
        return false;
    EXPLICIT_ACCESS_W access{};
    access.grfAccessPermissions = FILE_ALL_ACCESS;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    access.Trustee.ptstrName = static_cast<LPWSTR>(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
    return SetEntriesInAclW(1, &access, nullptr, list.out()) == ERROR_SUCCESS;
}

// Whether the file's access list lets an account read it beside its owner, this process's user, the system and the
// administrators.
bool others_may_read(HANDLE file)
{
    PSID owner = nullptr;
    PACL list = nullptr;
    local_memory<void> descriptor;
    if (file == INVALID_HANDLE_VALUE ||
        GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &list, nullptr, descriptor.out()) != ERROR_SUCCESS)
        return false;
    if (list == nullptr)
        return true; // no access list: everyone may
    // The accounts that may read what their own user may: the owner, this process's user, the system, the
    // administrators.
    std::vector<unsigned char> user;
    HANDLE token_handle = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token_handle) != FALSE) {
        const unique_handle token(token_handle);
        DWORD size = 0;
        GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
        user.resize(size);
        if (size == 0 || GetTokenInformation(token.get(), TokenUser, user.data(), size, &size) == FALSE)
            user.clear();
    }
    const PSID self = user.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    for (DWORD i = 0; i < list->AceCount; ++i) {
        void* entry = nullptr;
        if (GetAce(list, i, &entry) == FALSE)
            continue;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0)
            continue;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & (FILE_READ_DATA | GENERIC_READ | GENERIC_ALL)) == 0)
            continue;
        const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if ((owner != nullptr && EqualSid(sid, owner) != FALSE) || (self != nullptr && EqualSid(sid, self) != FALSE) ||
            IsWellKnownSid(sid, WinLocalSystemSid) != FALSE ||
            IsWellKnownSid(sid, WinBuiltinAdministratorsSid) != FALSE)
            continue;
        return true;
    }
    return false;
}

// Whether standard output and error were consoles when the program started, before any relay took them.
std::array<bool, 3> console_at_start{};

std::atomic<int> stop_requested{0};

BOOL WINAPI note_stop(DWORD event) noexcept
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    int expected = 0;
    // Asked twice: the default handler ends the process, as it would have the first time.
    return stop_requested.compare_exchange_strong(expected, event == CTRL_C_EVENT ? SIGINT : SIGBREAK) ? TRUE : FALSE;
}

} // namespace

int stop_signal()
{
    return stop_requested.load();
}

void prepare_streams()
{
    SetConsoleCtrlHandler(note_stop, TRUE);
    // No translation of "\n" to "\r\n": the same bytes as on every other system.
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
}

bool is_terminal(int fd)
{
    if (fd == 1 || fd == 2)
        return console_at_start[static_cast<std::size_t>(fd)];
    return _isatty(fd) != 0;
}

io_status read_some(int fd, char* data, std::size_t size, std::size_t& got, int& error_number)
{
    for (;;) {
        const int n = _read(fd, data, static_cast<unsigned>(size > 0x40000000 ? 0x40000000 : size));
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
    // WriteFile itself rather than _write, whose errno (EINVAL) does not tell a reader gone from a failure.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        error_number = EBADF;
        return io_status::failed;
    }
    while (size > 0) {
        DWORD written = 0;
        const DWORD part = static_cast<DWORD>(size > 0x40000000 ? 0x40000000 : size);
        if (WriteFile(handle, data, part, &written, nullptr) == FALSE) {
            const DWORD error = GetLastError();
            // The pipe's reader has gone: ERROR_NO_DATA on Windows, ERROR_PIPE_NOT_CONNECTED under Wine.
            if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED)
                return io_status::closed;
            error_number = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC : EIO;
            return io_status::failed;
        }
        data += written;
        size -= written;
    }
    return io_status::ok;
}

input_kind describe_input(int fd)
{
    input_kind kind;
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    LARGE_INTEGER size{};
    if (file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK || GetFileSizeEx(file, &size) == FALSE)
        return kind;
    kind.file = true;
    kind.size = static_cast<std::uint64_t>(size.QuadPart);
    const __int64 offset = _lseeki64(fd, 0, SEEK_CUR);
    kind.offset = offset < 0 ? 0 : static_cast<std::uint64_t>(offset);
    return kind;
}

bool size_now(int fd, std::uint64_t& size)
{
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    LARGE_INTEGER now{};
    if (file == INVALID_HANDLE_VALUE || GetFileSizeEx(file, &now) == FALSE)
        return false;
    size = static_cast<std::uint64_t>(now.QuadPart);
    return true;
}

bool readable(int fd, int milliseconds)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_PIPE)
        return true; // a console or a device: its read waits as it must
    // A pipe has no wait for data but a look at it: looked at in short steps up to the time given.
    for (int waited = 0;; waited += 5) {
        DWORD available = 0;
        if (PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) == FALSE || available > 0)
            return true; // data, or a closed pipe whose read tells its end
        if (waited >= milliseconds)
            return false;
        Sleep(5);
    }
}

int open_input(const char* path, int& error_number)
{
    const std::wstring wide = velunor::win::to_utf16(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error_number = EISDIR;
        return -1;
    }
    const int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0)
        error_number = errno;
    return fd;
}

void close_input(int fd)
{
    _close(fd);
}

int open_output(const char* path, int& error_number)
{
    const int fd = _wopen(velunor::win::to_utf16(path).c_str(),
                          _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        error_number = errno;
    return fd;
}

bool close_output(int fd, int& error_number)
{
    if (_close(fd) != 0) {
        error_number = errno;
        return false;
    }
    return true;
}

bool names_file(const char* path)
{
    const DWORD attributes = GetFileAttributesW(velunor::win::to_utf16(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool random_bytes(unsigned char* data, std::size_t size)
{
    while (size > 0) {
        const ULONG part = static_cast<ULONG>(std::min<std::size_t>(size, 1 << 20));
        if (BCryptGenRandom(nullptr, data, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
            return false;
        data += part;
        size -= part;
    }
    return true;
}

bool write_private_file(const char* path, const char* data, std::size_t size, int& error_number, bool& limited)
{
    const std::wstring wide = velunor::win::to_utf16(path);
    // Made with the user's list, nothing inherited from the folder: limited before the secret is in it.
    local_memory<ACL> list;
    SECURITY_DESCRIPTOR descriptor{};
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    const bool listed = user_only_list(list) &&
                        InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) != FALSE &&
                        SetSecurityDescriptorDacl(&descriptor, TRUE, list.get(), FALSE) != FALSE &&
                        SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED) != FALSE;
    const HANDLE created = CreateFileW(wide.c_str(), GENERIC_WRITE | READ_CONTROL, 0, listed ? &attributes : nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        error_number = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS      ? EEXIST
                       : error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ? ENOENT
                       : error == ERROR_ACCESS_DENIED                                   ? EACCES
                                                                                        : EIO;
        return false;
    }
    unique_handle file(created);
    // The list read back: a system may take it and keep another.
    limited = listed && !others_may_read(file.get());
    bool ok = true;
    while (ok && size > 0) {
        DWORD written = 0;
        ok = WriteFile(file.get(), data, static_cast<DWORD>(size), &written, nullptr) != FALSE;
        data += written;
        size -= written;
    }
    ok = ok && FlushFileBuffers(file.get()) != FALSE;
    file.reset();
    if (!ok) {
        error_number = EIO;
        DeleteFileW(wide.c_str());
    }
    return ok;
}

bool readable_by_others(int fd, unsigned& mode)
{
    mode = 0;
    return others_may_read(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

unsigned usable_processors()
{
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == FALSE)
        return 0;
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
}

// The UTF-16 command line as UTF-8, whatever the console's code page, then the program itself.
int run_program(int argc, wchar_t** wide_argv, int (*program)(int argc, char** argv))
{
    std::vector<std::string> arguments;
    std::vector<char*> argv;
    try {
        for (int i = 0; i < argc; ++i)
            arguments.push_back(velunor::win::to_utf8(wide_argv[i]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velunor-cli: reading the command line failed: %s\n", e.what());
        return 2;
    }
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // Standard output's relay, then standard error's.
    std::unique_ptr<console_relay> relays[2];
    for (const int fd : {1, 2}) {
        const DWORD which = fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
        const HANDLE handle = GetStdHandle(which);
        console_at_start[static_cast<std::size_t>(fd)] = velunor::win::is_console(handle);
        if (!console_at_start[static_cast<std::size_t>(fd)])
            continue;
        auto& relay = relays[fd - 1];
        relay = std::make_unique<console_relay>(fd, which, handle);
        // Without a relay the stream stays the console itself, in its code page.
        if (!relay->start())
            relay.reset();
    }
    const int status = program(argc, argv.data());
    std::cout.flush();
    std::fflush(nullptr);
    // Output first, then error, each to its end.
    for (auto& relay : relays)
        relay.reset();
    return status;
}

} // namespace velunor::cli::platform
