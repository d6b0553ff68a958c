// DLL search limited to System32, and a DLL beside the executable loaded by full path and pinned.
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
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The thread's error mode changed for as long as the object lives; the process's, which every process
// started from here inherits, stays as it was.
class thread_error_mode {
public:
    explicit thread_error_mode(DWORD mode) noexcept { SetThreadErrorMode(mode, &previous_); }
    thread_error_mode(const thread_error_mode&) = delete;
    thread_error_mode& operator=(const thread_error_mode&) = delete;
    ~thread_error_mode() { SetThreadErrorMode(previous_, nullptr); }

private:
    DWORD previous_ = 0;
};

} // namespace

void limit_dll_search_to_system32() noexcept
{
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

std::optional<std::string> load_for_good_beside_executable(const std::wstring& file_name, HMODULE& library)
{
    std::wstring path = executable_path();
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos)
        return "the executable's folder is unknown: " + describe_last_error();
    path.resize(separator + 1);
    path += file_name;
    HMODULE loaded = nullptr;
    {
        // A missing or broken DLL is this program's one line, not a system box.
        const thread_error_mode quiet(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        loaded = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    if (loaded == nullptr)
        return "cannot load " + to_utf8(path) + ": " + describe_last_error();
    // Pinned: no FreeLibrary, however late, unloads it before the process ends.
    HMODULE pinned = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                           reinterpret_cast<LPCWSTR>(loaded), &pinned) == FALSE)
        return "cannot keep " + to_utf8(path) + " loaded: " + describe_last_error();
    library = loaded;
    return std::nullopt;
}

} // namespace velunor::win
