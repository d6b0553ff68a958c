// The engine's environment: what is set, what a user's value keeps, and what launched programs are spared.
#include "engine_environment.hpp"

#include "gtk_ptr.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velunor::shell {
namespace {

// Each row puts A in one state a user could leave it in, runs apply() on these two variables, then
// checks the process environment, set_here() and what a launch context would pass on. B is never
// preset, so it shows the path where apply() sets the value itself. The environment is shared by
// the whole process, so the fixture unsets both names before and after each row.
constexpr engine_variable test_variables[] = {
    {"VELUNOR_TEST_ENGINE_A", "disable"},
    {"VELUNOR_TEST_ENGINE_B", "0"},
};

std::optional<std::string> environment_value(const char* name)
{
    const char* value = g_getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<std::string> launch_value(GAppLaunchContext* launch, const char* name)
{
    // The array is a copy the caller frees, and the value found points into it, so the text is
    // copied out before the array goes.
    const owned<gchar*, g_strfreev> environment{g_app_launch_context_get_environment(launch)};
    const gchar* value = g_environ_getenv(environment.get(), name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

struct user_case {
    const char* label;
    const char* user_a; // the user's value of A, or none
    std::optional<std::string> expected_a;
    bool set_here_a;
};

class engine_environment_test : public testing::TestWithParam<user_case> {
protected:
    void SetUp() override
    {
        // A value left by an earlier row would pass for the user's, and apply() would skip it.
        for (const engine_variable& variable : test_variables)
            g_unsetenv(variable.name);
    }
    void TearDown() override { SetUp(); }
};

TEST_P(engine_environment_test, sets_what_the_user_has_not_and_keeps_the_rest_from_launched_programs)
{
    const user_case& row = GetParam();
    // Null leaves A unset, while "" sets it to an empty value, which apply() must keep.
    if (row.user_a != nullptr)
        g_setenv("VELUNOR_TEST_ENGINE_A", row.user_a, TRUE);

    const engine_environment applied = engine_environment::apply(test_variables);
    EXPECT_EQ(environment_value("VELUNOR_TEST_ENGINE_A"), row.expected_a);
    EXPECT_EQ(environment_value("VELUNOR_TEST_ENGINE_B"), "0");
    EXPECT_EQ(applied.set_here("VELUNOR_TEST_ENGINE_A"), row.set_here_a);
    EXPECT_TRUE(applied.set_here("VELUNOR_TEST_ENGINE_B"));

    // A launched program sees the user's own value and none of ours.
    gobject<GAppLaunchContext> launch{g_app_launch_context_new()};
    applied.withhold_from(launch.get());
    // In the first row the process has "disable" but the launch has nothing; in the second both
    // have "always".
    EXPECT_EQ(launch_value(launch.get(), "VELUNOR_TEST_ENGINE_A"),
              row.user_a != nullptr ? std::optional<std::string>(row.user_a) : std::nullopt);
    EXPECT_EQ(launch_value(launch.get(), "VELUNOR_TEST_ENGINE_B"), std::nullopt);
}

// The labels end the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(users, engine_environment_test,
                         testing::Values(user_case{"unset", nullptr, "disable", true},
                                         user_case{"own_value", "always", "always", false},
                                         user_case{"empty_value", "", "", false}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace velunor::shell
