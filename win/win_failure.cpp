// The start-up failure's task dialog, in the user's language, and the line it stands in for.
#include "win_failure.hpp"

#include "com_apartment.hpp"
#include "win_console.hpp"
#include "win_text.hpp"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <string>

namespace velunor::win {

namespace {

// The dialog's own words; the reason itself is the line's, as the system and the shell wrote it.
struct wording {
    const wchar_t* cannot_start;    // after the product's name
    const wchar_t* runtime_missing; // after the product's name
    const wchar_t* install_runtime; // before the product's name
    const wchar_t* start_again;     // after it
    const wchar_t* open_page;       // the button, with its access key
};

constexpr wording english{
    L" cannot start.",
    L" needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.",
    L"Install the runtime from Microsoft's download page, then start ",
    L" again.",
    L"&Open the download page",
};

constexpr wording simplified_chinese{
    L" 无法启动。",
    L" 需要 Microsoft Edge WebView2 运行时，但这台电脑上没有安装。",
    L"请从 Microsoft 的下载页面安装该运行时，然后重新启动 ",
    L"。",
    L"打开下载页面(&O)",
};

constexpr int open_page_button = 100;

const wording& words_for_user() noexcept
{
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE ? simplified_chinese : english;
}

void open_download_page() noexcept
{
    // The shell's handler of the address may be a COM object; the shell's own apartment has ended by now.
    const com_apartment apartment;
    SHELLEXECUTEINFOW execute{};
    execute.cbSize = sizeof execute;
    // The process ends right after: the launch is finished before ShellExecuteExW returns.
    execute.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    execute.lpVerb = L"open";
    execute.lpFile = runtime_download_page;
    execute.nShow = SW_SHOWNORMAL;
    ShellExecuteExW(&execute);
}

void show_dialog(std::string_view product, std::string_view reason, bool runtime_missing)
{
    const wording& words = words_for_user();
    const std::wstring name = to_utf16(product);
    const std::wstring because = to_utf16(reason);
    std::wstring instruction, content;
    if (runtime_missing) {
        instruction = name + words.runtime_missing;
        content = words.install_runtime + name + words.start_again + L"\n\n" + because;
    } else {
        instruction = name + words.cannot_start;
        content = because;
    }
    const TASKDIALOG_BUTTON open_page{open_page_button, words.open_page};
    TASKDIALOGCONFIG dialog{};
    dialog.cbSize = sizeof dialog;
    dialog.hwndParent = nullptr; // the main window is gone, or never was
    dialog.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    dialog.dwCommonButtons = TDCBF_CLOSE_BUTTON;
    dialog.pszWindowTitle = name.c_str();
    dialog.pszMainIcon = TD_ERROR_ICON;
    dialog.pszMainInstruction = instruction.c_str();
    dialog.pszContent = content.c_str();
    if (runtime_missing) {
        dialog.cButtons = 1;
        dialog.pButtons = &open_page;
    }
    // Return closes: the page opens only when asked for.
    dialog.nDefaultButton = IDCLOSE;
    int pressed = 0;
    if (SUCCEEDED(TaskDialogIndirect(&dialog, &pressed, nullptr, nullptr)) && pressed == open_page_button)
        open_download_page();
}

} // namespace

void report_start_failure(std::string_view product, std::string_view line, std::string_view reason,
                          bool runtime_missing) noexcept
{
    const bool reached = reach_parent_console();
    try {
        write_error_text(std::string(line) + "\r\n");
        if (!reached)
            show_dialog(product, reason, runtime_missing);
    } catch (...) {
        // Out of memory: the exit status is all that is left to say it.
    }
}

} // namespace velunor::win
