// The file paths of the drag being tracked over the web view, kept until its drop and forgotten when it goes.
#pragma once

#include "gtk_ptr.hpp"

#include <gdk/gdk.h>
#include <glib.h>

#include <string>
#include <utility>
#include <vector>

namespace velunor::shell {

class dropped_files {
public:
    // The data of one target of `drag`, its URIs or nothing for a target without any. WebKit asks for several
    // targets of one drag, so only a new drag forgets the paths of the last one. Throws only std::bad_alloc.
    void receive(GdkDragContext* drag, const gchar* const* uris)
    {
        if (drag != drag_.get()) {
            paths_.clear();
            drag_.reset(drag);
        }
        if (uris == nullptr)
            return;
        paths_.clear();
        for (const gchar* const* uri = uris; *uri != nullptr; ++uri) {
            gstring path{g_filename_from_uri(*uri, nullptr, nullptr)};
            if (path)
                paths_.emplace_back(path.get());
        }
    }

    // The paths `drag` carried, handed over at its drop; none for any other drag or one without files.
    std::vector<std::string> take(GdkDragContext* drag) noexcept
    {
        if (drag == nullptr || drag != drag_.get())
            return {};
        drag_.reset();
        return std::exchange(paths_, {});
    }

    // Whether paths are held for a drag that is still there.
    bool holding() const noexcept { return !paths_.empty(); }

private:
    std::vector<std::string> paths_;
    // Held weakly: a drag that leaves without dropping takes its paths with it, and a later drag whose context
    // has the same address is a new drag.
    weak_ref<GdkDragContext> drag_{[this] { paths_.clear(); }};
};

} // namespace velunor::shell
