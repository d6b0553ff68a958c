// Per-monitor DPI: awareness set at start-up, and logical sizes scaled to a window's monitor.
#pragma once

#include <windows.h>

namespace velunor::win {

constexpr UINT default_dpi = USER_DEFAULT_SCREEN_DPI; // 96: one logical pixel is one device pixel

// Makes the process per-monitor DPI aware. Must run before the first window is created.
void enable_per_monitor_dpi() noexcept;

// The DPI of the monitor the window is on; the system's DPI for no window.
UINT dpi_of(HWND window) noexcept;

// A length in logical pixels at the given DPI.
int scaled(int logical, UINT dpi) noexcept;

// A length in device pixels back in logical pixels.
int unscaled(int device, UINT dpi) noexcept;

// The outer size of a window of this style whose client area is width x height device pixels.
SIZE outer_size(int width, int height, DWORD style, DWORD ex_style, UINT dpi) noexcept;

// GetSystemMetrics at the given DPI.
int system_metric(int index, UINT dpi) noexcept;

} // namespace velunor::win
