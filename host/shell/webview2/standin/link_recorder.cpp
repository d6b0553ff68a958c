// A stand-in for the system's default handler of links, for the tests under Wine only: registered in the
// test's prefix for the schemes the shell may open, it appends the link it was started with to links.txt
// beside itself, one line a link. Started with any other number of arguments than one (a link whose command
// line came apart), it records them all in one line that no link matches, and fails.
#include <windows.h>
#include <shellapi.h>

#include "win_text.hpp"

#include <cstdio>
#include <memory>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> args{CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree};
    if (!args)
        return 2;
    std::wstring line;
    if (count == 2) {
        line = args.get()[1];
    } else {
        line = L"started with " + std::to_wstring(count - 1) + L" arguments:";
        for (int i = 1; i < count; ++i)
            line += L" [" + std::wstring(args.get()[i]) + L"]";
    }
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
    path = path.substr(0, path.find_last_of(L'\\') + 1) + L"links.txt";

    const std::string text = velunor::win::to_utf8(line);
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> file{_wfopen(path.c_str(), L"ab"), &std::fclose};
    if (!file)
        return 1;
    std::fprintf(file.get(), "%s\n", text.c_str());
    return count == 2 ? 0 : 3;
}
