// DLLs beside the executable, loaded by full path with a search limited to that folder and System32.
#include "win_library.hpp"

#include "win_error.hpp"
#include "win_text.hpp"

#include <string>

namespace velunor::win {

namespace {

// The executable's full path, however long.
std::wstring executable_path()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

} // namespace

std::optional<std::string> load_beside_executable(const std::wstring& file_name, unique_library& library)
{
    std::wstring path = executable_path();
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos)
        return "the executable's folder is unknown: " + describe_last_error();
    path.resize(separator + 1);
    path += file_name;
    HMODULE loaded =
        LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Windows 7 without its 2011 loader update knows neither flag; a full path still loads only that file.
    if (loaded == nullptr && GetLastError() == ERROR_INVALID_PARAMETER)
        loaded = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (loaded == nullptr) return "cannot load " + to_utf8(path) + ": " + describe_last_error();
    library.reset(loaded);
    return std::nullopt;
}

} // namespace velunor::win
