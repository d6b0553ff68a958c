// Owning pointers for GLib, GTK and WebKit objects, each type knowing the one call that releases it, and a
// weak pointer to a GObject.
#pragma once

#include <glib-object.h>

#include <functional>
#include <memory>
#include <utility>

namespace velunor::shell {

template <auto release>
struct releaser {
    template <typename T>
    void operator()(T* object) const noexcept
    {
        release(object);
    }
};

// An object released by `release` when the owner goes.
template <typename T, auto release>
using owned = std::unique_ptr<T, releaser<release>>;

// A reference to a GObject of any class.
template <typename T>
using gobject = owned<T, g_object_unref>;

using gerror = owned<GError, g_error_free>;
using gstring = owned<char, g_free>;
using gbytes = owned<GBytes, g_bytes_unref>;

// A pointer to a GObject that holds no reference: it turns null when the object is finalized, and `gone`
// runs then, inside GLib's finalization, so it must not throw. Neither copied nor moved, since GLib keeps
// its address until it lets go.
template <typename T>
class weak_ref {
public:
    explicit weak_ref(std::function<void()> gone = {}) noexcept : gone_(std::move(gone)) {}
    weak_ref(const weak_ref&) = delete;
    weak_ref& operator=(const weak_ref&) = delete;
    ~weak_ref() { reset(); }

    T* get() const noexcept { return object_; }

    // Watches `object` instead (nothing: no object); `gone` does not run for the one let go.
    void reset(T* object = nullptr) noexcept
    {
        if (object == object_)
            return;
        if (object_ != nullptr)
            g_object_weak_unref(G_OBJECT(object_), finalized, this);
        object_ = object;
        if (object_ != nullptr)
            g_object_weak_ref(G_OBJECT(object_), finalized, this);
    }

private:
    static void finalized(gpointer self, GObject*) noexcept
    {
        auto& ref = *static_cast<weak_ref*>(self);
        ref.object_ = nullptr;
        if (ref.gone_)
            ref.gone_();
    }

    T* object_ = nullptr;
    std::function<void()> gone_;
};

} // namespace velunor::shell
