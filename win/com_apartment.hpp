// COM initialised for the calling thread as a single-threaded apartment, for as long as the object lives.
#pragma once

#include <windows.h>
#include <objbase.h>

namespace velunor::win {

// WebView2 requires its objects to be created and called on one STA thread: the thread running the message
// loop.
class com_apartment {
public:
    com_apartment() noexcept : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    com_apartment(const com_apartment&) = delete;
    com_apartment& operator=(const com_apartment&) = delete;
    ~com_apartment()
    {
        // S_FALSE (already initialised on this thread) is balanced by an uninitialise too.
        if (SUCCEEDED(result_))
            CoUninitialize();
    }
    HRESULT result() const noexcept { return result_; }

private:
    HRESULT result_;
};

} // namespace velunor::win
