// The local application-data folder through SHGetKnownFolderPath, and a folder made in it.
#include "win_folders.hpp"

#include "win_error.hpp"
#include "win_handles.hpp"
#include "win_text.hpp"

#include <knownfolders.h>
#include <shlobj.h>

namespace velunor::win {

std::optional<std::string> local_app_data(std::wstring& folder)
{
    PWSTR raw = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &raw);
    // Owned before the result is checked, because the string has to be freed even when the call
    // fails.
    const co_string path(raw);
    if (FAILED(result) || path == nullptr)
        return "the local application-data folder is unknown: " + describe_error(result);
    folder = path.get();
    return std::nullopt;
}

std::optional<std::string> create_folder(const std::wstring& folder)
{
    if (CreateDirectoryW(folder.c_str(), nullptr) != FALSE)
        return std::nullopt;
    // Read first, since GetFileAttributesW may overwrite the last error.
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    // A file of that name gives the same error, so the attributes decide. INVALID_FILE_ATTRIBUTES
    // has every bit set and would pass the directory test by itself.
    if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    return describe_error(HRESULT_FROM_WIN32(error));
}

} // namespace velunor::win
