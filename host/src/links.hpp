// Which links the page may hand to the system's default handler.
#pragma once

#include <regex>
#include <string_view>

namespace velunor {

class link_policy {
public:
    // Throws std::regex_error when the pattern does not compile: a build defect, caught in main.
    explicit link_policy(std::string_view pattern);

    // Whether the pattern matches from the link's start; the rest of the link is free.
    bool allows(std::string_view link) const;

private:
    std::regex pattern_;
};

} // namespace velunor
