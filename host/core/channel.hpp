// The bridge's host side, shared by every backend: one relay message in, exactly one reply envelope out.
#pragma once

#include "config.hpp"
#include "greet.hpp"
#include "links.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace velunor {

// What a backend does for the shell's own operations; the channel decides which of them may run.
struct shell_services {
    // Opens a link that the link policy allowed, with the system's default handler.
    std::function<reply(const std::string& link)> open_link;
    // The main window's state: {"width","height","x","y","visible","focused","minimized","maximized",
    // "fullscreen","resizable"}.
    std::function<nlohmann::json()> window_state;
};

struct channel {
    command_handler handler;     // the application's commands (greet)
    const package_info& package; // shell:app_name, shell:app_version
    const link_policy& links;    // shell:open_link
    shell_services services;
    // How many allowed links shell:open_link launches in a short time; the one thing answering changes.
    mutable launch_rate launches{};
};

// One message from a relay, {"id": n, "request": "<text>"}, answered with exactly one reply envelope
// {"id": n, "ok": bool, "value": ...} as JSON text, never throwing. from_own_page is the backend's check that
// the sender is the application's own page under its origin; false gets a refusal. Built-ins: names that
// start with "shell:" are the shell's (shell:open_link {url}, shell:app_name, shell:app_version,
// shell:window_state; every other shell: name refused); every other name goes to the handler. An allowed link
// beyond the launch rate is answered with the rate's refusal and not launched.
//
// The id is read from the message before the request text is, so a request text the JSON reader refuses
// (a lone UTF-16 surrogate escape, in the arguments or in the command name) still reaches its call, with
// "malformed request: " and the reader's reason. A message without a numeric id is answered with id null.
std::string answer_message(const channel& ch, std::string_view message, bool from_own_page) noexcept;

} // namespace velunor
