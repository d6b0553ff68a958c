// The report of a failed start on Windows: the one line on standard error, and a task dialog when that reaches nobody.
#pragma once

#include <string_view>

namespace velunor::win {

// The address of Microsoft's download page of the WebView2 runtime, the one the installer names too.
inline constexpr wchar_t runtime_download_page[] = L"https://developer.microsoft.com/microsoft-edge/webview2/";

// Writes `line` (one line of UTF-8, no line end) to standard error, reaching the parent's console if need be.
// When nobody receives it (started from Explorer or the Start menu), also shows `reason` in a task dialog
// titled `product` with no owner, in Simplified Chinese on a Chinese system and English elsewhere; for a
// missing runtime the dialog says what is missing and offers to open its download page.
void report_start_failure(std::string_view product, std::string_view line, std::string_view reason,
                          bool runtime_missing) noexcept;

} // namespace velunor::win
