// A window that writes down every WM_SETTINGCHANGE broadcast it receives, for the installer's tests under Wine
// only: started with a file's path, it writes "ready" there once its window is up, then one line a broadcast,
// the area the broadcast names ("Environment" after a change of the environment).
#include <windows.h>
#include <shellapi.h>

#include "win_text.hpp"

#include <cstdio>
#include <memory>
#include <string>

namespace {

std::wstring log_path;

void append(const wchar_t* line)
{
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> file{_wfopen(log_path.c_str(), L"ab"), &std::fclose};
    if (!file)
        return;
    std::fprintf(file.get(), "%s\n", velunor::win::to_utf8(line).c_str());
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_SETTINGCHANGE) {
        append(lparam != 0 ? reinterpret_cast<const wchar_t*>(lparam) : L"(none)");
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> args{CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree};
    if (!args || count != 2)
        return 2;
    log_path = args.get()[1];

    WNDCLASSW description{};
    description.lpfnWndProc = window_procedure;
    description.hInstance = instance;
    description.lpszClassName = L"velunor_setting_listener";
    if (RegisterClassW(&description) == 0)
        return 1;
    // A top-level window (broadcasts reach no message-only window), never shown.
    if (CreateWindowExW(0, description.lpszClassName, L"setting listener", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                        nullptr, instance, nullptr) == nullptr) {
        return 1;
    }
    append(L"ready");
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}
