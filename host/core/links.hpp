// Which links the page may hand to the system's default handler, and the form in which they are handed over.
#pragma once

#include <string>
#include <string_view>

namespace velunor {

class link_policy {
public:
    // The one open-link pattern this policy's matcher implements, as the configuration record writes it.
    static constexpr std::string_view implemented_pattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

    // Throws std::invalid_argument when `pattern` is not the implemented one: the record and the matcher
    // disagree, a build defect, caught in main.
    explicit link_policy(std::string_view pattern);

    // Whether the pattern matches from the link's start; the rest of the link is free. A link holding a
    // control character (C0, DEL or C1, as UTF-8) is refused whatever the pattern says: a launcher reads a C
    // string up to its first NUL, so the bytes judged would not be the bytes opened, and the others are not
    // meant for a handler either.
    bool allows(std::string_view link) const noexcept;
};

// Whether the open-link pattern, read as an ECMAScript regular expression, matches from the link's start:
// "mailto:", "tel:", "http://" or "https://", then a word character ([A-Za-z0-9_]), then at least one more
// character that is not a line break ("\n" or "\r"). Judges every byte, control characters included.
bool matches_open_link_pattern(std::string_view link) noexcept;

// The form of an allowed link that a backend launches: the characters a URI never holds literally (space,
// '"', '<', '>', '\', '^', '`', '{', '|', '}', and a '%' not followed by two hex digits) percent-encoded, so
// that a handler's command line cannot be split at them and an argument smuggled in. Everything else stays as
// it is, so a link that was already a URI is launched unchanged, and the safe form is still allowed.
std::string launch_form(std::string_view link);

} // namespace velunor
