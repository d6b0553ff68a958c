// The entry point: builds the application from its compile-time context and runs it until the window closes.
#include "bundle.hpp"
#include "config.hpp"
#include "greet.hpp"
#include "links.hpp"
#include "shell.hpp"

#include "window_icon.hpp"

#ifdef _WIN32
#include "win_failure.hpp"
#include "win_library.hpp"
#endif

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

// The one diagnostic line of a failed start, and exit status 1. On Windows, where a program started from
// Explorer has nobody reading its standard error, a dialog says it too.
int fail(std::string description, bool engine_missing = false)
{
    for (char& c : description)
        if (c == '\n' || c == '\r')
            c = ' ';
    const std::string line = "velunor: running the application failed: " + description;
#ifdef _WIN32
    velunor::win::report_start_failure(velunor::app_config().package.product_name, line, description, engine_missing);
#else
    (void)engine_missing;
    std::fprintf(stderr, "%s\n", line.c_str());
#endif
    return 1;
}

} // namespace

int main()
{
#ifdef _WIN32
    // Before anything loads a DLL: no DLL of the current folder or PATH is ever taken for a system one.
    velunor::win::limit_dll_search_to_system32();
#endif
    try {
        velunor::shell::builder builder;
        builder.invoke_handler(velunor::handle_greet);

        const velunor::config& configuration = velunor::app_config();
        // The version and the link pattern are literals of the build: a version that does not parse, or a
        // pattern other than the one the link policy implements, is a broken build and nothing can go on.
        const auto version = velunor::parse_version(configuration.package.version);
        if (!version)
            throw std::invalid_argument("the version \"" + std::string(configuration.package.version) +
                                        "\" is not MAJOR.MINOR.PATCH");
        const velunor::link_policy links(configuration.security.open_link_pattern);
        const velunor::shell::context context{
            configuration, velunor::page_bundle(), window_icon, configuration.package, *version, links};

        if (const auto failed = builder.run(context))
            return fail(failed->description, failed->engine_missing);
        return 0;
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}
