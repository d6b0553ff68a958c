// Per-monitor DPI through the calls of Windows 10 1607 and later, resolved at run time with fallbacks.
#include "win_dpi.hpp"

#include "win_handles.hpp"

namespace velunor::win {

namespace {

using set_awareness_context_fn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
using set_awareness_fn = HRESULT(WINAPI*)(int);
using dpi_for_window_fn = UINT(WINAPI*)(HWND);
using adjust_for_dpi_fn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
using metric_for_dpi_fn = int(WINAPI*)(int, UINT);

constexpr int process_per_monitor_dpi_aware = 2; // PROCESS_PER_MONITOR_DPI_AWARE of shellscalingapi.h

} // namespace

void enable_per_monitor_dpi() noexcept
{
    // Windows 10 1703 and later: per monitor, with the non-client area scaled by the system.
    if (auto set_context = system_function<set_awareness_context_fn>(L"user32.dll", "SetProcessDpiAwarenessContext"))
        if (set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) != FALSE) return;
    // Windows 8.1: per monitor.
    if (auto set_awareness = system_function<set_awareness_fn>(L"shcore.dll", "SetProcessDpiAwareness"))
        if (SUCCEEDED(set_awareness(process_per_monitor_dpi_aware))) return;
    SetProcessDPIAware();
}

UINT dpi_of(HWND window) noexcept
{
    if (auto for_window = system_function<dpi_for_window_fn>(L"user32.dll", "GetDpiForWindow"))
        if (const UINT dpi = for_window(window); dpi != 0) return dpi;
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return default_dpi;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : default_dpi;
}

int scaled(int logical, UINT dpi) noexcept { return MulDiv(logical, static_cast<int>(dpi), default_dpi); }

int unscaled(int device, UINT dpi) noexcept
{
    return dpi != 0 ? MulDiv(device, default_dpi, static_cast<int>(dpi)) : device;
}

SIZE outer_size(int width, int height, DWORD style, DWORD ex_style, UINT dpi) noexcept
{
    RECT frame{0, 0, width, height};
    const auto adjust = system_function<adjust_for_dpi_fn>(L"user32.dll", "AdjustWindowRectExForDpi");
    if (adjust == nullptr || adjust(&frame, style, FALSE, ex_style, dpi) == FALSE)
        AdjustWindowRectEx(&frame, style, FALSE, ex_style);
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

int system_metric(int index, UINT dpi) noexcept
{
    if (auto for_dpi = system_function<metric_for_dpi_fn>(L"user32.dll", "GetSystemMetricsForDpi"))
        return for_dpi(index, dpi);
    return GetSystemMetrics(index);
}

} // namespace velunor::win
