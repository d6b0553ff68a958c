// Owning pointers for GLib, GTK and WebKit objects: each type knows the one call that releases it.
#pragma once

#include <glib-object.h>

#include <memory>

namespace velunor::shell {

template <auto release>
struct releaser {
    template <typename T>
    void operator()(T* object) const noexcept { release(object); }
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

} // namespace velunor::shell
