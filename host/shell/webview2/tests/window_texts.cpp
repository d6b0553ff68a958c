// A reader of another program's dialog boxes, for the tests under Wine only: for each visible top-level
// dialog box titled as its argument, prints its owner and the class and text of each of its visible controls,
// as UTF-8 lines on standard output (a line break in a text written \n). Exit status 0 when it found one, 1
// when none.
#include <windows.h>

#include "win_text.hpp"

#include <string>

namespace {

using velunor::win::to_utf8;

std::wstring text_of(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring class_of(HWND window)
{
    wchar_t name[64] = L"";
    GetClassNameW(window, name, 64);
    return name;
}

// One line: the text's own line breaks written as \n.
void print(const std::string& line)
{
    std::string text;
    for (const char c : line) {
        if (c == '\n')
            text += "\\n";
        else if (c != '\r')
            text += c;
    }
    text += "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

struct search {
    std::wstring title;
    int found = 0;
};

BOOL CALLBACK print_control(HWND control, LPARAM)
{
    if (IsWindowVisible(control))
        print("control " + to_utf8(class_of(control)) + " " + to_utf8(text_of(control)));
    return TRUE;
}

BOOL CALLBACK print_box(HWND window, LPARAM context)
{
    auto& wanted = *reinterpret_cast<search*>(context);
    if (!IsWindowVisible(window) || class_of(window) != L"#32770" || text_of(window) != wanted.title)
        return TRUE;
    ++wanted.found;
    print(std::string("box owner=") + (GetWindow(window, GW_OWNER) != nullptr ? "some" : "none"));
    EnumChildWindows(window, print_control, 0);
    return TRUE;
}

} // namespace

int wmain(int count, wchar_t** arguments)
{
    if (count != 2)
        return 2;
    search wanted{arguments[1]};
    EnumWindows(print_box, reinterpret_cast<LPARAM>(&wanted));
    return wanted.found > 0 ? 0 : 1;
}
