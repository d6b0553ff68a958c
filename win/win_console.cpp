// Standard streams of a Windows program: the parent's console reached when there is nothing else, UTF-16 to a console.
#include "win_console.hpp"

#include <windows.h>

#include <climits>
#include <string>

#include "win_text.hpp"

namespace velunor::win {

namespace {

bool usable(HANDLE handle) noexcept
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// The console takes a bounded amount at once; a piece never ends between the two halves of a surrogate pair.
void write_console(HANDLE console, std::wstring_view text) noexcept
{
    constexpr std::size_t piece = 8192;
    while (!text.empty()) {
        std::size_t length = text.size() < piece ? text.size() : piece;
        if (length < text.size() && IS_HIGH_SURROGATE(text[length - 1]))
            --length;
        DWORD written = 0;
        if (WriteConsoleW(console, text.data(), static_cast<DWORD>(length), &written, nullptr) == FALSE || written == 0)
            return;
        text.remove_prefix(written);
    }
}

void write_bytes(HANDLE file, std::string_view text) noexcept
{
    while (!text.empty()) {
        DWORD written = 0;
        if (WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) == FALSE || written == 0)
            return;
        text.remove_prefix(written);
    }
}

} // namespace

bool is_console(void* handle) noexcept
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != FALSE;
}

bool reach_parent_console() noexcept
{
    if (usable(GetStdHandle(STD_ERROR_HANDLE)))
        return true;
    if (AttachConsole(ATTACH_PARENT_PROCESS) == FALSE)
        return false;
    // The process's standard error is still none: the console's own output buffer becomes it.
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return false;
    // Kept open for the rest of the process, as the standard handle it now is.
    SetStdHandle(STD_ERROR_HANDLE, console);
    return true;
}

void write_text(unsigned long which, std::string_view text) noexcept
{
    write_handle_text(GetStdHandle(which), text);
}

void write_handle_text(void* handle, std::string_view text) noexcept
{
    const HANDLE stream = handle;
    if (!usable(stream) || text.empty() || text.size() > static_cast<std::size_t>(INT_MAX))
        return;
    if (!is_console(stream)) {
        write_bytes(stream, text);
        return;
    }
    try {
        write_console(stream, to_utf16(text));
    } catch (...) {
        // Out of memory: the text is lost, as it would be to a full disk.
    }
}

void write_error_text(std::string_view text) noexcept
{
    write_text(STD_ERROR_HANDLE, text);
}

} // namespace velunor::win
