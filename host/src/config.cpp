// The compile-time configuration's values and the strict reading of a semantic version.
#include "config.hpp"

namespace velunor {

namespace {

constexpr config configuration{
    // Version, description and identifier are the project's own (top-level CMakeLists.txt), which the installed
    // files and the package take them from too.
    .package =
        {
            .product_name = "Velunor",
            .version = VELUNOR_VERSION,
            .description = VELUNOR_DESCRIPTION,
            .identifier = VELUNOR_IDENTIFIER,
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
    .page_directory = "../src",
    .security =
        {
            .open_link_pattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)",
        },
};

// One decimal number of a version: digits only, no leading zero, within range; advances `text` past it.
constexpr std::optional<unsigned> read_number(std::string_view& text) noexcept
{
    std::size_t length = 0;
    unsigned value = 0;
    while (length < text.size() && text[length] >= '0' && text[length] <= '9') {
        const unsigned digit = static_cast<unsigned>(text[length] - '0');
        if (value > (static_cast<unsigned>(-1) - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
        ++length;
    }
    if (length == 0 || (length > 1 && text[0] == '0'))
        return std::nullopt;
    text.remove_prefix(length);
    return value;
}

} // namespace

std::optional<semantic_version> parse_version(std::string_view text) noexcept
{
    semantic_version version;
    unsigned* const parts[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0) {
            if (text.empty() || text.front() != '.')
                return std::nullopt;
            text.remove_prefix(1);
        }
        const auto number = read_number(text);
        if (!number)
            return std::nullopt;
        *parts[i] = *number;
    }
    if (!text.empty())
        return std::nullopt;
    return version;
}

const config& app_config() noexcept
{
    return configuration;
}

} // namespace velunor
