// How a request under the application's origin is answered from the bundle.
#pragma once

#include "bundle.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velunor {

struct header {
    std::string_view name;
    std::string_view value;
};

struct response {
    std::string body;
    std::string_view content_type;

    // Every header the answer carries: its Content-Type, and the origin's Content-Security-Policy. A backend
    // sends each of them as it is.
    std::array<header, 2> headers() const noexcept;
};

// The Content-Security-Policy of every response of the application's origin, made at build time from the
// entry document (its inline code allowed by hash): nothing of another origin, for any kind of request.
std::string_view content_security_policy() noexcept;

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
