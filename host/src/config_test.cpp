// Tests of the compile-time configuration's values and of the version reading.
#include "config.hpp"

#include <gtest/gtest.h>

using namespace velunor;

// The package's version, description and identifier come from build definitions, so the literals
// here pin what the build passes in: a version raised in CMakeLists.txt fails this test until it
// is raised here too. The version is compared as text and again as three numbers, which also
// proves that parse_version accepts it.
TEST(config_test, package_and_page_settings)
{
    const config& c = app_config();
    EXPECT_EQ(c.package.product_name, "Velunor");
    EXPECT_EQ(c.package.version, "0.1.0");
    EXPECT_EQ(parse_version(c.package.version), (semantic_version{0, 1, 0}));
    EXPECT_EQ(c.package.description, "Composes test identity numbers in the layout of the resident identity number");
    EXPECT_EQ(c.package.identifier, "io.velunor.app");
    EXPECT_EQ(c.page_directory, "../src");
    // Compares addresses, not values: two calls must give the same object, so a reference kept by
    // a caller goes on naming the one configuration.
    EXPECT_EQ(&app_config(), &c);
}

TEST(config_test, main_window)
{
    const window_config& w = app_config().windows[0];
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.address, "index.html");
    EXPECT_EQ(w.title, "Velunor");
    EXPECT_EQ(w.inner_width, 480);
    EXPECT_EQ(w.inner_height, 260);
    // Each row holds a flag's name, its configured value and the expected one; the name is printed
    // on failure, since two bare booleans would not tell which flag differs.
    const std::pair<const char*, std::pair<bool, bool>> flags[] = {
        {"resizable", {w.resizable, false}},
        {"minimizable", {w.minimizable, true}},
        {"maximizable", {w.maximizable, true}},
        {"closable", {w.closable, true}},
        {"fullscreen", {w.fullscreen, false}},
        {"maximized", {w.maximized, false}},
        {"visible", {w.visible, true}},
        {"focused", {w.focused, true}},
        {"decorations", {w.decorations, true}},
        {"transparent", {w.transparent, false}},
        {"always_on_top", {w.always_on_top, false}},
        {"content_protected", {w.content_protected, false}},
        {"skip_taskbar", {w.skip_taskbar, false}},
        {"centered", {w.centered, false}},
        {"file_drop", {w.file_drop, true}},
    };
    for (const auto& [name, values] : flags)
        EXPECT_EQ(values.first, values.second) << name;
    EXPECT_EQ(w.theme, window_theme::system);
    EXPECT_EQ(w.user_agent, std::nullopt);
}

TEST(config_test, security_settings)
{
    EXPECT_EQ(app_config().security.open_link_pattern, "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+");
}

TEST(config_test, version_is_read_strictly)
{
    // The two long rows stand on either side of the range of a 32-bit unsigned. Before the last
    // digit the value is 429496729: for a 5 the limit (4294967295 - 5) / 10 is 429496729 and
    // passes, for a 6 it is 429496728 and the number is refused before it can wrap.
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
