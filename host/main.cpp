// The entry point: builds the application from its compile-time context and runs it until the window closes.
#include "bundle.hpp"
#include "commands.hpp"
#include "config.hpp"
#include "links.hpp"
#include "shell.hpp"

#include "window_icon.hpp"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

// The one diagnostic line of a failed start: no dialog, no retry.
int fail(std::string description)
{
    for (char& c : description)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "velunor: running the application failed: %s\n", description.c_str());
    return 1;
}

} // namespace

int main()
{
    try {
        velunor::shell::builder builder;
        builder.invoke_handler(velunor::handle_command);

        const velunor::config& configuration = velunor::app_config();
        // The version and the link pattern are literals of the build: if either does not parse, the build is
        // broken and nothing can go on.
        const auto version = velunor::parse_version(configuration.package.version);
        if (!version)
            throw std::invalid_argument("the version \"" + std::string(configuration.package.version) +
                                        "\" is not MAJOR.MINOR.PATCH");
        const velunor::link_policy links(configuration.security.open_link_pattern);
        const velunor::shell::context context{
            configuration, velunor::page_bundle(), window_icon, configuration.package, *version, links};

        if (const auto failed = builder.run(context)) return fail(failed->description);
        return 0;
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}
