// How a request under the application's origin is answered from the bundle.
#pragma once

#include "bundle.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velunor {

struct response {
    std::string body;
    std::string_view content_type;
};

// The content type of a bundle key, by its extension.
std::string_view content_type_of(std::string_view key) noexcept;

// Whether the target names an entry of its own (a directory by its "index.html"), rather than being a miss
// answered with the entry document. Looks at the keys only: nothing is decoded.
bool has_entry(bundle files, std::string_view target);

// Answers a request whose target is the path as the web view sent it, still percent-encoded, possibly
// followed by a query ("?...") or a fragment ("#..."). The root and any path without an entry get the
// entry document. Nothing only when the entry document itself does not decode.
std::optional<response> serve(bundle files, std::string_view target);

} // namespace velunor
