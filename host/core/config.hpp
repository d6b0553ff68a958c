// The compile-time configuration: package information, the one main window and the security setting.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "links.hpp"
#include "velunor_project.hpp"

namespace velunor {

struct semantic_version {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned patch = 0;
    friend bool operator==(const semantic_version&, const semantic_version&) = default;
};

// "MAJOR.MINOR.PATCH" with decimal numbers and nothing else; nothing for any other text.
std::optional<semantic_version> parse_version(std::string_view text) noexcept;

struct package_info {
    std::string_view product_name;
    std::string_view version;     // parsed with parse_version at start-up
    std::string_view description; // also the executable's file description
    std::string_view identifier;  // reverse-domain; names the web view's profile folder
};

enum class window_theme { system, light, dark };

struct window_config {
    std::string_view label;
    std::string_view address; // resolved against the application's origin; "index.html" means its root
    std::string_view title;
    int inner_width;  // logical pixels
    int inner_height; // logical pixels
    bool resizable;
    bool minimizable;
    bool maximizable; // without effect while the window is not resizable
    bool closable;
    bool fullscreen;
    bool maximized;
    bool visible;
    bool focused;
    bool decorations;
    bool transparent;
    bool always_on_top;
    bool content_protected;
    bool skip_taskbar;
    bool centered;
    window_theme theme;
    bool file_drop; // dropped files are reported to the page instead of opened by the web view
    std::optional<std::string_view> user_agent;
};

// The one security setting that is a value. The others are fixed in every backend rather than configured:
// the bridge is a global in every document the main window shows, no content-security policy is sent, the base
// prototype is not frozen, no remote origin may use the bridge, the origin's scheme is registered as secure,
// and messages go directly between page and host with no isolating frame.
struct security_config {
    std::string_view open_link_pattern; // links the page may open with the default handler
};

struct config {
    package_info package;
    std::array<window_config, 1> windows;
    security_config security;
};

// The application's record, a constant, so a backend can check at compile time what it builds.
inline constexpr config app_configuration{
    // The package's values are the project's own (top-level CMakeLists.txt), which the installed files, the
    // version resources and the packages take them from too.
    .package =
        {
            .product_name = project::product_name,
            .version = project::version,
            .description = project::description,
            .identifier = project::identifier,
        },
    .windows = {{
        {
            .label = "main",
            .address = "index.html",
            .title = "Velunor",
            .inner_width = 480,
            .inner_height = 260,
            .resizable = false,
            .minimizable = true,
            .maximizable = true,
            .closable = true,
            .fullscreen = false,
            .maximized = false,
            .visible = true,
            .focused = true,
            .decorations = true,
            .transparent = false,
            .always_on_top = false,
            .content_protected = false,
            .skip_taskbar = false,
            .centered = false,
            .theme = window_theme::system,
            .file_drop = true,
            .user_agent = std::nullopt,
        },
    }},
    .security =
        {
            .open_link_pattern = link_policy::implemented_pattern,
        },
};

const config& app_config() noexcept;

} // namespace velunor
