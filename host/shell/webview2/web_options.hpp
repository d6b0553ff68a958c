// The options the WebView2 environment is created with: the application's own scheme, registered.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include "WebView2.h"

#include <string>

namespace velunor::win {

// Options registering scheme as a secure scheme with an authority ("scheme://host"), that the given origin
// may request from, and naming the oldest runtime this shell works with. Empty when memory ran out.
Microsoft::WRL::ComPtr<ICoreWebView2EnvironmentOptions>
make_environment_options(const std::wstring& scheme, const std::wstring& origin,
                         const std::wstring& target_runtime_version);

} // namespace velunor::win
