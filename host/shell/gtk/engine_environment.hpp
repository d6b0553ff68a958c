// The engine's start-up settings that reach GTK, WebKit and the web process through the environment.
#pragma once

#include <gio/gio.h>
#include <glib.h>

#include <span>
#include <string_view>
#include <vector>

namespace velunor::shell {

struct engine_variable {
    const char* name;
    const char* value;
};

// GTK's GL probe makes a GL context in every process for nothing: the window draws no GL of its own.
// Compositing is off for the whole process, as the view's settings have it, which also spares WebKit its own
// GL check of GTK (and the warning it prints when that fails). The page's script is small: JavaScriptCore
// runs it without a JIT, in less memory and with less to attack.
inline constexpr engine_variable engine_variables[] = {
    {"GDK_GL", "disable"},
    {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
    {"JSC_useJIT", "0"},
};

// The variables that were set here rather than by the user; programs launched for links get the user's
// environment without them.
class engine_environment {
public:
    // Sets each variable the environment does not have yet, before gtk_init so that GTK and every web process
    // (started later, with this environment) see them; a value of the user's, even an empty one, stays.
    static engine_environment apply(std::span<const engine_variable> variables = engine_variables)
    {
        engine_environment applied;
        for (const engine_variable& variable : variables) {
            if (g_getenv(variable.name) != nullptr)
                continue;
            g_setenv(variable.name, variable.value, FALSE);
            applied.set_.push_back(variable.name);
        }
        return applied;
    }

    // Takes what apply() set out of the environment `launch` hands to the programs it starts.
    void withhold_from(GAppLaunchContext* launch) const
    {
        for (const char* name : set_)
            g_app_launch_context_unsetenv(launch, name);
    }

    bool set_here(std::string_view name) const
    {
        for (const char* own : set_)
            if (name == own)
                return true;
        return false;
    }

private:
    std::vector<const char*> set_;
};

} // namespace velunor::shell
