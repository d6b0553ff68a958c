// Loading a DLL that ships beside the executable, from there only.
#pragma once

#include "win_handles.hpp"

#include <optional>
#include <string>

namespace velunor::win {

// Loads file_name from the executable's own folder, never from the current directory or PATH; its own
// dependencies come from that folder and System32. An error in words when it cannot be loaded.
std::optional<std::string> load_beside_executable(const std::wstring& file_name, unique_library& library);

// The exported function of that name, cast to its type; nullptr when the DLL has none.
template <class Function>
Function exported_function(HMODULE library, const char* name) noexcept
{
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

} // namespace velunor::win
