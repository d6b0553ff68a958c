// Standard error of a Windows program: the parent's console reached when there is nothing else, UTF-16 to a console.
#include "win_console.hpp"

#include <windows.h>

#include <string>

namespace velunor::win {

namespace {

bool usable(HANDLE handle) noexcept
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

bool is_console(HANDLE handle) noexcept
{
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != FALSE;
}

} // namespace

bool reach_parent_console() noexcept
{
    if (usable(GetStdHandle(STD_ERROR_HANDLE))) return true;
    if (AttachConsole(ATTACH_PARENT_PROCESS) == FALSE) return false;
    // The process's standard error is still none: the console's own output buffer becomes it.
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return false;
    // Kept open for the rest of the process, as the standard handle it now is.
    SetStdHandle(STD_ERROR_HANDLE, console);
    return true;
}

void write_error_text(std::string_view text) noexcept
{
    write_text(GetStdHandle(STD_ERROR_HANDLE), text);
}

void write_text(HANDLE handle, std::string_view text) noexcept
{
    if (!usable(handle) || text.empty()) return;
    DWORD written = 0;
    if (is_console(handle)) {
        const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        if (length <= 0) return;
        try {
            std::wstring wide(static_cast<std::size_t>(length), L'\0');
            MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
            WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        } catch (...) {
            // Out of memory: the line is lost, as it would be to a full disk.
        }
        return;
    }
    WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

} // namespace velunor::win
