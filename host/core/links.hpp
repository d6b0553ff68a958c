// Which links the page may hand to the system's default handler, the form in which they are handed over, and
// how many it may have launched in a short time.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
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

// A token bucket over launches: `burst` launches at once, and one more each `refill` after; a page that asks in
// a loop launches a few and is refused the rest, so it cannot flood the desktop with handlers. The clock is
// given, so a test can say what time it is.
class launch_rate {
public:
    using clock = std::chrono::steady_clock;
    static constexpr std::size_t default_burst = 4;
    static constexpr clock::duration default_refill = std::chrono::milliseconds(500);

    explicit launch_rate(std::function<clock::time_point()> now = &clock::now, std::size_t burst = default_burst,
                         clock::duration refill = default_refill);

    // Whether a launch may go now; it then counts against the bucket.
    bool take() noexcept;

    // The reply's text for a link refused by the rate.
    std::string refusal(std::string_view link) const;

private:
    std::function<clock::time_point()> now_;
    std::size_t burst_;
    clock::duration refill_;
    std::size_t tokens_;
    clock::time_point refilled_{}; // when the bucket last gained a token, or was last found full
    bool started_ = false;
};

} // namespace velunor
