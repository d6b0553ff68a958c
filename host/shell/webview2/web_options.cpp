// The environment options object and the custom scheme registration, implemented against WebView2.h (the
// SDK's own helper classes need WRL's implements.h, which mingw-w64 does not ship).
#include "web_options.hpp"

#include "com_object.hpp"

#include <cstring>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

namespace velunor::win {

namespace {

using Microsoft::WRL::ComPtr;

// A copy the caller frees with CoTaskMemFree, as the interfaces' getters promise; nullptr for no text.
LPWSTR task_copy(const std::wstring& text) noexcept
{
    // An empty text and a failed allocation both give nullptr, so a caller has to look at the text
    // itself to tell them apart.
    if (text.empty())
        return nullptr;
    // The terminating null is copied too: with Windows' two-byte wchar_t, a text of 3 characters
    // takes (3 + 1) * 2 = 8 bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (copy != nullptr)
        std::memcpy(copy, text.c_str(), bytes);
    return copy;
}

// Backs the string getters of both classes below. A null result for an empty text is a success; a
// null result for any other text can only mean that task_copy got no memory, and becomes
// E_OUTOFMEMORY.
HRESULT give_string(const std::wstring& text, LPWSTR* out) noexcept
{
    if (out == nullptr)
        return E_POINTER;
    *out = task_copy(text);
    return *out != nullptr || text.empty() ? S_OK : E_OUTOFMEMORY;
}

// The setters' counterpart of give_string. A null value is stored as an empty text, so the
// matching getter later hands out nullptr again. The assignment may allocate and throw; the
// exception is turned into an HRESULT here because it must not cross a COM call, and would end the
// process at noexcept.
HRESULT take_string(LPCWSTR value, std::wstring& into) noexcept
{
    try {
        into = value != nullptr ? value : L"";
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

class scheme_registration final : public com_object<ICoreWebView2CustomSchemeRegistration> {
public:
    // The braces make a list of exactly one origin. An empty origin still counts as an entry:
    // GetAllowedOrigins then reports a count of 1 with a null string in it.
    scheme_registration(std::wstring scheme, std::wstring origin)
        : scheme_(std::move(scheme)), origins_{std::move(origin)}
    {}

    HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return give_string(scheme_, name); }
    HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override
    {
        if (value == nullptr)
            return E_POINTER;
        *value = secure_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) override
    {
        secure_ = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override
    {
        if (value == nullptr)
            return E_POINTER;
        *value = authority_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL value) override
    {
        authority_ = value;
        return S_OK;
    }
    // The array and each string are the caller's, freed with CoTaskMemFree.
    HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override
    {
        // Both outputs are cleared before the first allocation and filled only once the whole list
        // is built, so a failure leaves the caller with 0 and nullptr and nothing to free.
        if (count == nullptr || origins == nullptr)
            return E_POINTER;
        *count = 0;
        *origins = nullptr;
        if (origins_.empty())
            return S_OK;
        auto* list = static_cast<LPWSTR*>(CoTaskMemAlloc(origins_.size() * sizeof(LPWSTR)));
        if (list == nullptr)
            return E_OUTOFMEMORY;
        for (std::size_t i = 0; i < origins_.size(); ++i) {
            list[i] = task_copy(origins_[i]);
            // A null entry is a failure only when its origin has text. If the copy at index 2
            // fails, the strings at 0 and 1 are freed and then the array, since the caller never
            // sees any of them. CoTaskMemFree accepts the null of an empty origin.
            if (list[i] == nullptr && !origins_[i].empty()) {
                for (std::size_t j = 0; j < i; ++j)
                    CoTaskMemFree(list[j]);
                CoTaskMemFree(list);
                return E_OUTOFMEMORY;
            }
        }
        *count = static_cast<UINT32>(origins_.size());
        *origins = list;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override
    {
        // A null array is accepted with a count of 0, which clears the list.
        if (count != 0 && origins == nullptr)
            return E_POINTER;
        // The new list is built aside and moved in last, so running out of memory halfway leaves
        // the previous origins in place.
        try {
            std::vector<std::wstring> list;
            for (UINT32 i = 0; i < count; ++i)
                list.emplace_back(origins[i] != nullptr ? origins[i] : L"");
            origins_ = std::move(list);
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

private:
    void* interface_for(REFIID iid) noexcept override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICoreWebView2CustomSchemeRegistration))
            return static_cast<ICoreWebView2CustomSchemeRegistration*>(this);
        return nullptr;
    }

    std::wstring scheme_;
    std::vector<std::wstring> origins_;
    BOOL secure_ = FALSE;
    BOOL authority_ = FALSE;
};

// The options read by the loader when it creates the environment. The interfaces this object does not
// implement (exclusive folder access, crash reporting, tracking prevention, ...) keep the runtime's defaults.
class environment_options final : public com_object<ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions4> {
public:
    // Only the target version is set from the start; the other texts stay empty, and their getters
    // succeed with nullptr until a setter is called.
    explicit environment_options(std::wstring target_version) : target_version_(std::move(target_version)) {}

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override
    {
        return give_string(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override
    {
        return take_string(value, arguments_);
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return give_string(language_, value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { return take_string(value, language_); }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override
    {
        return give_string(target_version_, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override
    {
        return take_string(value, target_version_);
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override
    {
        if (allow == nullptr)
            return E_POINTER;
        *allow = single_sign_on_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override
    {
        single_sign_on_ = allow;
        return S_OK;
    }

    // The array is the caller's (CoTaskMemFree), each registration a reference of its own.
    HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(UINT32* count,
                                                           ICoreWebView2CustomSchemeRegistration*** list) override
    {
        if (count == nullptr || list == nullptr)
            return E_POINTER;
        *count = 0;
        *list = nullptr;
        if (schemes_.empty())
            return S_OK;
        auto* copy = static_cast<ICoreWebView2CustomSchemeRegistration**>(
            CoTaskMemAlloc(schemes_.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
        if (copy == nullptr)
            return E_OUTOFMEMORY;
        // The array holds raw pointers while schemes_ keeps its own references, so each one handed
        // out needs an AddRef for the caller's Release to balance. Nothing can fail after the
        // allocation, hence no undoing as in GetAllowedOrigins.
        for (std::size_t i = 0; i < schemes_.size(); ++i) {
            copy[i] = schemes_[i].Get();
            copy[i]->AddRef();
        }
        *count = static_cast<UINT32>(schemes_.size());
        *list = copy;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32 count,
                                                           ICoreWebView2CustomSchemeRegistration** list) override
    {
        if (count != 0 && list == nullptr)
            return E_POINTER;
        try {
            std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> registrations;
            // Null entries are dropped: three pointers with one null among them store two
            // registrations. The getter relies on this when it calls AddRef without a test. Each
            // ComPtr takes a reference of its own, and the caller keeps its own.
            for (UINT32 i = 0; i < count; ++i)
                if (list[i] != nullptr)
                    registrations.emplace_back(list[i]);
            // The old registrations are released only after the new ones are referenced, so
            // passing the same objects again cannot destroy them in between.
            schemes_ = std::move(registrations);
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

private:
    // Each interface has its own vtable pointer within the object, so the cast to the exact
    // interface must come before the conversion to void*. IUnknown is answered through the first
    // interface every time, as COM compares that pointer to identify an object.
    void* interface_for(REFIID iid) noexcept override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions))
            return static_cast<ICoreWebView2EnvironmentOptions*>(this);
        if (IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions4))
            return static_cast<ICoreWebView2EnvironmentOptions4*>(this);
        return nullptr;
    }

    std::wstring arguments_;
    std::wstring language_;
    std::wstring target_version_;
    BOOL single_sign_on_ = FALSE;
    std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> schemes_;
};

} // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(const std::wstring& scheme, const std::wstring& origin,
                                                                 const std::wstring& target_runtime_version)
{
    ComPtr<ICoreWebView2CustomSchemeRegistration> registration =
        make_object<ICoreWebView2CustomSchemeRegistration, scheme_registration>(scheme, origin);
    ComPtr<ICoreWebView2EnvironmentOptions> options =
        make_object<ICoreWebView2EnvironmentOptions, environment_options>(target_runtime_version);
    // Checked before the setters below, which dereference the registration.
    if (!registration || !options)
        return nullptr;
    // Secure: the page runs in a secure context, as under https. The authority gives it the tuple origin
    // scheme://host. Same-origin POSTs carry an Origin header too, so the origin itself is allowed.
    registration->put_TreatAsSecure(TRUE);
    registration->put_HasAuthorityComponent(TRUE);
    // The registrations are set through the second interface of the same object, so they end up in
    // the options returned below.
    ComPtr<ICoreWebView2EnvironmentOptions4> with_schemes =
        query<ICoreWebView2EnvironmentOptions4>(options.Get(), IID_ICoreWebView2EnvironmentOptions4);
    // The array only lends the pointer: the options take their own reference, which keeps the
    // registration alive after this function's ComPtr is gone.
    ICoreWebView2CustomSchemeRegistration* registrations[] = {registration.Get()};
    // Options that lack the scheme are not handed out; the caller gets an empty pointer instead.
    if (!with_schemes || FAILED(with_schemes->SetCustomSchemeRegistrations(1, registrations)))
        return nullptr;
    return options;
}

} // namespace velunor::win
