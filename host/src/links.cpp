// The open-link policy: the pattern compiled once and searched from the link's start.
#include "links.hpp"

namespace velunor {

link_policy::link_policy(std::string_view pattern)
    : pattern_(pattern.begin(), pattern.end(), std::regex::ECMAScript)
{
}

namespace {

bool has_control_character(std::string_view link) noexcept
{
    for (std::size_t i = 0; i < link.size(); ++i) {
        const auto byte = static_cast<unsigned char>(link[i]);
        if (byte < 0x20 || byte == 0x7f)
            return true;
        // U+0080..U+009F are C2 80..C2 9F in UTF-8.
        if (byte == 0xc2 && i + 1 < link.size() && static_cast<unsigned char>(link[i + 1]) <= 0x9f &&
            static_cast<unsigned char>(link[i + 1]) >= 0x80)
            return true;
    }
    return false;
}

} // namespace

bool link_policy::allows(std::string_view link) const
{
    if (link.size() > max_link_length || has_control_character(link))
        return false;
    try {
        return std::regex_search(link.begin(), link.end(), pattern_, std::regex_constants::match_continuous);
    } catch (const std::regex_error&) {
        return false; // too complex or too deep for the matcher
    }
}

} // namespace velunor
