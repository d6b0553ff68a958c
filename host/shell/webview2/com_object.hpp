// COM objects of our own: IUnknown once for any set of interfaces, and one small handler per WebView2 event.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <wrl/client.h>

#include <atomic>
#include <new>
#include <type_traits>
#include <utility>

namespace velunor::win {

// Reference counting and QueryInterface for a class implementing Interfaces; the class says which of its
// interfaces an IID names. Created with a count of one, owned from then on by a ComPtr (see make_object).
template <class... Interfaces>
class com_object : public Interfaces... {
public:
    com_object() = default;
    com_object(const com_object&) = delete;
    com_object& operator=(const com_object&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = interface_for(iid);
        if (*out == nullptr)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~com_object() = default;
    // The interface pointer for iid (IID_IUnknown included), or nullptr.
    virtual void* interface_for(REFIID iid) noexcept = 0;

private:
    std::atomic<ULONG> count_{1};
};

// A new object of type T owned by the returned pointer (of its interface I); empty when memory ran out.
template <class I, class T, class... Args>
Microsoft::WRL::ComPtr<I> make_object(Args&&... args)
{
    Microsoft::WRL::ComPtr<I> owner;
    owner.Attach(static_cast<I*>(new (std::nothrow) T(std::forward<Args>(args)...)));
    return owner;
}

// Another interface of an object, by its IID; empty when the object (an older runtime's) lacks it.
template <class I>
Microsoft::WRL::ComPtr<I> query(IUnknown* object, REFIID iid) noexcept
{
    Microsoft::WRL::ComPtr<I> other;
    if (object != nullptr)
        object->QueryInterface(iid, reinterpret_cast<void**>(other.GetAddressOf()));
    return other;
}

template <class Interface, class Function, class Method = decltype(&Interface::Invoke)>
class handler;

// One event or completion handler: Invoke calls the function with the event's arguments. Nothing thrown
// crosses into WebView2: an exception becomes E_UNEXPECTED.
template <class Interface, class Function, class Owner, class... Args>
class handler<Interface, Function, HRESULT (STDMETHODCALLTYPE Owner::*)(Args...)> final : public com_object<Interface> {
public:
    handler(REFIID iid, Function function) : iid_(iid), function_(std::move(function)) {}

    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override
    {
        try {
            return function_(args...);
        } catch (...) {
            return E_UNEXPECTED;
        }
    }

private:
    void* interface_for(REFIID iid) noexcept override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_))
            return static_cast<Interface*>(this);
        return nullptr;
    }

    const IID iid_;
    Function function_;
};

// The handler for Interface (whose IID is iid) around function, which returns an HRESULT; empty when memory
// ran out.
template <class Interface, class Function>
Microsoft::WRL::ComPtr<Interface> make_handler(REFIID iid, Function function)
{
    return make_object<Interface, handler<Interface, std::decay_t<Function>>>(iid, std::move(function));
}

} // namespace velunor::win
