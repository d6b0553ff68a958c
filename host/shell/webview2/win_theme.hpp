// The title bar following the system's light or dark setting for applications.
#pragma once

#include <windows.h>

namespace velunor::win {

// Gives the window a dark title bar when the user's app mode is dark, a light one otherwise.
void follow_system_theme(HWND window) noexcept;

// Gives the window a dark or a light title bar, whatever the system's setting.
void set_dark_title_bar(HWND window, bool dark) noexcept;

// Whether a WM_SETTINGCHANGE with this lParam is the change of the light/dark setting.
bool is_theme_change(LPARAM parameter) noexcept;

} // namespace velunor::win
