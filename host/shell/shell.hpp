// The desktop web-view shell: builds the application from a compile-time context and runs it.
// Engine-neutral; each engine's backend defines these calls in a file of its own (shell_gtk.cpp).
#pragma once

#include "bundle.hpp"
#include "config.hpp"
#include "greet.hpp"
#include "links.hpp"

#include <optional>
#include <span>
#include <string>

namespace velunor::shell {

// Everything the shell needs, fixed at build time and read-only for the whole process.
struct context {
    const config& configuration;
    bundle assets;
    std::span<const unsigned char, 32 * 32 * 4> window_icon; // RGBA, rows from the top
    const package_info& package;
    semantic_version version;
    const link_policy& links;
};

// Why building or running the application failed, in words for the diagnostic line.
struct run_error {
    std::string description;
    // The web engine the shell runs on is not installed: the one failure a user mends by installing something.
    bool engine_missing = false;
};

class builder {
public:
    // The handler that answers every application command from the page; replaces the default one.
    builder& invoke_handler(command_handler handler) noexcept;

    // Opens the windows of the configuration and runs the event loop on the calling thread until the
    // last window closes; an error when the application cannot be built or run.
    std::optional<run_error> run(const context& app);

private:
    command_handler handler_ = nullptr;
};

} // namespace velunor::shell
