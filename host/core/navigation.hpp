// The application's origin on every backend: which addresses are under it, and where a top-level navigation goes.
#pragma once

#include "bundle.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velunor {

// The application-private origin; each backend serves its scheme from the bundle.
inline constexpr std::string_view app_origin = "velunor://localhost";

// The request target of an address under the application's origin: the path ("/" for an empty one) with its
// query and fragment, as written. Nothing for an address of any other scheme, host, port or user.
std::optional<std::string> target_of(std::string_view address);

// The address of the window's page as the configuration names it: "index.html" (or nothing) is the origin's
// root, any other page path is joined to it.
std::string address_of_page(std::string_view page);

enum class verdict { allow, redirect, refuse };

struct navigation {
    verdict kind;
    std::string address; // where the view goes instead, for a redirect
};

// What a top-level navigation to `address` gets. Addresses of other origins are refused. An address under the
// origin with no path (velunor://localhost, velunor://localhost?x=1) goes to the root with its query and
// fragment, so every document of the application has the path the bridge's scripts are given for. A path
// with no entry of its own goes to the root likewise: the entry document's relative scripts then resolve
// to their own entries (shown under /sub/, they would each get the entry document). Everything else loads.
// Subframes and subresources are not navigations of this kind: a miss there still gets the entry document.
navigation decide_navigation(bundle files, std::string_view address);

} // namespace velunor
