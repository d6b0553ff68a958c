// The title bar's light or dark mode from the registry's AppsUseLightTheme, through the DWM.
#include "win_theme.hpp"

#include <dwmapi.h>

#include <cwchar>

namespace velunor::win {

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE (Windows 10 20H1 and later); the mingw-w64 headers of Debian 12 predate it.
// Older Windows refuses the attribute and keeps its light title bar.
constexpr DWORD use_immersive_dark_mode = 20;

bool apps_use_dark_mode() noexcept
{
    DWORD light = 1;
    DWORD size = sizeof light;
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    // No value: the system's default, light.
    return status == ERROR_SUCCESS && light == 0;
}

} // namespace

void set_dark_title_bar(HWND window, bool dark) noexcept
{
    const BOOL value = dark ? TRUE : FALSE;
    DwmSetWindowAttribute(window, use_immersive_dark_mode, &value, sizeof value);
}

void follow_system_theme(HWND window) noexcept
{
    set_dark_title_bar(window, apps_use_dark_mode());
}

bool is_theme_change(LPARAM parameter) noexcept
{
    const auto* area = reinterpret_cast<const wchar_t*>(parameter);
    return area != nullptr && std::wcscmp(area, L"ImmersiveColorSet") == 0;
}

} // namespace velunor::win
