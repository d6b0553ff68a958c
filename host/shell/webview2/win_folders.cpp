// The local application-data folder through SHGetKnownFolderPath, and folders made one level at a time.
#include "win_folders.hpp"

#include "win_error.hpp"
#include "win_handles.hpp"
#include "win_text.hpp"

#include <knownfolders.h>
#include <shlobj.h>

#include <string_view>

namespace velunor::win {

namespace {

bool is_separator(wchar_t c) noexcept { return c == L'\\' || c == L'/'; }

bool is_folder(const std::wstring& path) noexcept
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Where the first folder that can be created starts: past "C:\", "\\server\share\" or "\\?\C:\".
std::size_t past_root(std::wstring_view path) noexcept
{
    std::size_t start = 0;
    if (path.starts_with(L"\\\\?\\")) start = 4;
    if (path.size() >= start + 2 && path[start + 1] == L':') {
        start += 2;
        return start < path.size() && is_separator(path[start]) ? start + 1 : start;
    }
    if (start == 0 && path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
        // Server and share name the root of a network path.
        std::size_t separators = 0;
        for (std::size_t i = 2; i < path.size(); ++i)
            if (is_separator(path[i]) && ++separators == 2) return i + 1;
        return path.size();
    }
    return start;
}

} // namespace

std::optional<std::string> local_app_data(std::wstring& folder)
{
    PWSTR raw = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &raw);
    const co_string path(raw);
    if (FAILED(result) || path == nullptr)
        return "the local application-data folder is unknown: " + describe_error(result);
    folder = path.get();
    return std::nullopt;
}

std::optional<std::string> create_folder_with_parents(const std::wstring& folder)
{
    for (std::size_t end = past_root(folder); end <= folder.size(); ++end) {
        if (end < folder.size() && !is_separator(folder[end])) continue;
        if (end == 0 || is_separator(folder[end - 1])) continue; // a root or a doubled separator
        const std::wstring level = folder.substr(0, end);
        if (CreateDirectoryW(level.c_str(), nullptr) != FALSE) continue;
        const std::string reason = describe_last_error();
        // An existing folder may also answer "access denied" where the user may not create beside it.
        if (is_folder(level)) continue;
        return level.size() == folder.size() ? reason : "cannot create " + to_utf8(level) + ": " + reason;
    }
    return std::nullopt;
}

} // namespace velunor::win
