// A GUI-subsystem process gets no console of its own: stderr is pointed at the parent's when it has none.
#include "win_console.hpp"

#include <windows.h>

#include <cstdio>

namespace velunor::win {

void reach_parent_console() noexcept
{
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error != nullptr && error != INVALID_HANDLE_VALUE && GetFileType(error) != FILE_TYPE_UNKNOWN) return;
    if (AttachConsole(ATTACH_PARENT_PROCESS) == FALSE) return;
    // The C runtime bound stderr at start-up, to nothing; bind it again to the console now attached.
    if (std::freopen("CONOUT$", "w", stderr) != nullptr) std::setvbuf(stderr, nullptr, _IONBF, 0);
}

} // namespace velunor::win
