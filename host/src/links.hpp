// Which links the page may hand to the system's default handler.
#pragma once

#include <cstddef>
#include <regex>
#include <string_view>

namespace velunor {

class link_policy {
public:
    // Throws std::regex_error when the pattern does not compile: a build defect, caught in main.
    explicit link_policy(std::string_view pattern);

    // The longest link judged: the matcher's stack grows with the link, and a few tens of thousands of
    // characters overflow the main thread's stack. Longer links are refused.
    static constexpr std::size_t max_link_length = 2048;

    // Whether the pattern matches from the link's start; the rest of the link is free. Never throws:
    // a link the matcher gives up on is refused. A link holding a control character (C0, DEL or C1, as
    // UTF-8) is refused whatever the pattern says: a launcher reads a C string up to its first NUL, so the
    // bytes judged would not be the bytes opened, and the others are not meant for a handler either.
    bool allows(std::string_view link) const;

private:
    std::regex pattern_;
};

} // namespace velunor
