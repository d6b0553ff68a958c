// Tests of the version reading, and of the project's version as start-up reads it.
#include "config.hpp"

#include <gtest/gtest.h>

using namespace velunor;

// The record's own values are constants the compiler checks where they are used; what is read at run time is
// the version, which start-up parses and refuses when it is no semantic version.
TEST(config_test, the_project_version_reads_as_a_semantic_version)
{
    EXPECT_TRUE(parse_version(app_config().package.version).has_value()) << app_config().package.version;
    EXPECT_EQ(&app_config(), &app_configuration);
}

TEST(config_test, version_is_read_strictly)
{
    const std::pair<std::string_view, std::optional<semantic_version>> rows[] = {
        {"0.1.0", semantic_version{0, 1, 0}},
        {"1.22.333", semantic_version{1, 22, 333}},
        {"4294967295.0.0", semantic_version{4294967295u, 0, 0}},
        {"4294967296.0.0", std::nullopt},
        {"", std::nullopt},
        {"0.1", std::nullopt},
        {"0.1.0.0", std::nullopt},
        {"0.1.", std::nullopt},
        {".1.0", std::nullopt},
        {"0..0", std::nullopt},
        {"01.1.0", std::nullopt},
        {"0.1.00", std::nullopt},
        {"v0.1.0", std::nullopt},
        {"0.1.0-beta", std::nullopt},
        {"0.1.0+build", std::nullopt},
        {" 0.1.0", std::nullopt},
        {"0.1.0 ", std::nullopt},
        {"+0.1.0", std::nullopt},
        {"-1.1.0", std::nullopt},
        {"0.1.0\n", std::nullopt},
        {"0x1.1.0", std::nullopt},
    };
    for (const auto& [text, version] : rows)
        EXPECT_EQ(parse_version(text), version) << text;
}
