// Loading DLLs: the process's search limited to System32, and the DLL that ships beside the executable.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace velunor::win {

// Limits every later load by name to System32: the current folder and PATH are never searched. Called first
// thing, before anything loads a DLL.
void limit_dll_search_to_system32() noexcept;

// Loads file_name from the executable's own folder, never from the current directory or PATH; its own
// dependencies come from that folder and System32. Without error boxes of the system, for this load alone.
// The DLL then stays loaded for the life of the process (its code may still run after its last object went).
// An error in words when it cannot be loaded.
std::optional<std::string> load_for_good_beside_executable(const std::wstring& file_name, HMODULE& library);

// The exported function of that name, cast to its type; nullptr when the DLL has none.
template <class Function>
Function exported_function(HMODULE library, const char* name) noexcept
{
    // Through void(*)() so that the cast between function types is the deliberate one it is.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

} // namespace velunor::win
