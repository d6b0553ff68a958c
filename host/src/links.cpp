// The open-link policy: the pattern compiled once and searched from the link's start.
#include "links.hpp"

namespace velunor {

link_policy::link_policy(std::string_view pattern)
    : pattern_(pattern.begin(), pattern.end(), std::regex::ECMAScript)
{
}

bool link_policy::allows(std::string_view link) const
{
    if (link.size() > max_link_length)
        return false;
    try {
        return std::regex_search(link.begin(), link.end(), pattern_, std::regex_constants::match_continuous);
    } catch (const std::regex_error&) {
        return false; // too complex or too deep for the matcher
    }
}

} // namespace velunor
