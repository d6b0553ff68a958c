// System error codes in words, through FormatMessageW.
#include "win_error.hpp"

#include "win_text.hpp"

#include <cstdio>
#include <memory>
#include <string_view>

namespace velunor::win {

namespace {

// Frees what FormatMessageW allocates, which comes from LocalAlloc and so must not go to delete.
struct local_closer {
    void operator()(wchar_t* memory) const noexcept { LocalFree(memory); }
};

} // namespace

std::string describe_error(HRESULT code)
{
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the buffer argument is really the address of a pointer, hence the cast;
    // IGNORE_INSERTS leaves placeholders such as %1 alone, as no arguments are passed.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const std::unique_ptr<wchar_t, local_closer> owned(text);
    // A code the system has no text for leaves the pointer null and the view empty, which ends as
    // "error 0x...".
    std::wstring_view message(text != nullptr ? text : L"", text != nullptr ? length : 0);
    // The system's messages end in a line break; the diagnostic is one line.
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
        message.remove_suffix(1);
    const std::string description = to_utf8(message);
    char number[16];
    std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(code));
    return description.empty() ? std::string("error ") + number : description + " (" + number + ")";
}

std::string describe_last_error()
{
    // Call it straight after the failure, before another API call replaces the thread's last
    // error; 5 becomes 0x80070005.
    return describe_error(HRESULT_FROM_WIN32(GetLastError()));
}

} // namespace velunor::win
