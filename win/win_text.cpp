// UTF-8 and UTF-16 conversion through the system's own converters.
#include "win_text.hpp"

#include <windows.h>

#include <climits>
#include <stdexcept>

namespace velunor::win {

namespace {

int length_of(std::size_t size)
{
    // The converters take an int length, and a larger size would not survive the cast: it could
    // come out as -1, which they read as "null-terminated".
    if (size > static_cast<std::size_t>(INT_MAX))
        throw std::length_error("text too long to convert");
    return static_cast<int>(size);
}

} // namespace

std::wstring to_utf16(std::string_view text)
{
    // The converter rejects a length of zero, so empty text is answered here.
    if (text.empty())
        return {};
    const int size = length_of(text.size());
    // Without MB_ERR_INVALID_CHARS, invalid sequences are replaced rather than refused.
    const int needed = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    // With an explicit length no terminator is counted: the two bytes of "é" need one unit.
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), needed);
    return wide;
}

std::string to_utf8(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int size = length_of(text.size());
    // For CP_UTF8 the last two arguments must be null, or the call fails.
    const int needed = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), needed, nullptr, nullptr);
    return narrow;
}

} // namespace velunor::win
