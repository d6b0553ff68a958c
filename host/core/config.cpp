// The strict reading of a semantic version, and the configuration record as the running program sees it.
#include "config.hpp"

namespace velunor {

namespace {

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
    return app_configuration;
}

} // namespace velunor
