// Per-monitor DPI through the calls of Windows 10 1703 and later, which every system the runtime runs on has.
#include "win_dpi.hpp"

namespace velunor::win {

void enable_per_monitor_dpi() noexcept
{
    // Per monitor, with the non-client area scaled by the system.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

UINT dpi_of(HWND window) noexcept
{
    const UINT dpi = window != nullptr ? GetDpiForWindow(window) : GetDpiForSystem();
    return dpi != 0 ? dpi : default_dpi;
}

int scaled(int logical, UINT dpi) noexcept
{
    return MulDiv(logical, static_cast<int>(dpi), default_dpi);
}

int unscaled(int device, UINT dpi) noexcept
{
    return dpi != 0 ? MulDiv(device, default_dpi, static_cast<int>(dpi)) : device;
}

SIZE outer_size(int width, int height, DWORD style, DWORD ex_style, UINT dpi) noexcept
{
    RECT frame{0, 0, width, height};
    AdjustWindowRectExForDpi(&frame, style, FALSE, ex_style, dpi);
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

int system_metric(int index, UINT dpi) noexcept
{
    return GetSystemMetricsForDpi(index, dpi);
}

} // namespace velunor::win
