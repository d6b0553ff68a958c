// Owners of Win32 handles and COM task memory, each released once by the type that holds it.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace velunor::win {

struct window_closer {
    void operator()(HWND window) const noexcept { DestroyWindow(window); }
};
using unique_window = std::unique_ptr<std::remove_pointer_t<HWND>, window_closer>;

struct icon_closer {
    void operator()(HICON icon) const noexcept { DestroyIcon(icon); }
};
using unique_icon = std::unique_ptr<std::remove_pointer_t<HICON>, icon_closer>;

struct task_memory_closer {
    void operator()(void* memory) const noexcept { CoTaskMemFree(memory); }
};
// A string the callee allocated with CoTaskMemAlloc, as WebView2's getters hand them out.
using co_string = std::unique_ptr<wchar_t, task_memory_closer>;

// Calls a getter of the form HRESULT(LPWSTR*) and takes its string; nothing when the getter fails.
template <class Getter>
std::optional<std::wstring> read_string(Getter&& get)
{
    LPWSTR raw = nullptr;
    const HRESULT result = get(&raw);
    const co_string owned(raw);
    if (FAILED(result))
        return std::nullopt;
    return owned ? std::wstring(owned.get()) : std::wstring();
}

// A registered window class, unregistered when the last window of it is gone.
class window_class {
public:
    explicit window_class(const WNDCLASSEXW& description) noexcept
        : atom_(RegisterClassExW(&description)), instance_(description.hInstance)
    {}
    window_class(const window_class&) = delete;
    window_class& operator=(const window_class&) = delete;
    ~window_class()
    {
        if (atom_ != 0)
            UnregisterClassW(MAKEINTATOM(atom_), instance_);
    }
    explicit operator bool() const noexcept { return atom_ != 0; }
    LPCWSTR name() const noexcept { return MAKEINTATOM(atom_); }

private:
    ATOM atom_;
    HINSTANCE instance_;
};

} // namespace velunor::win
