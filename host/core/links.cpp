// The open-link policy: the configured pattern matched by hand, the percent-encoded form that is launched, and the
// rate of launches.
#include "links.hpp"

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

namespace velunor {

link_policy::link_policy(std::string_view pattern)
{
    if (pattern != implemented_pattern)
        throw std::invalid_argument("the open-link pattern \"" + std::string(pattern) +
                                    "\" is not the one the link policy implements");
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

// "\w" of the ECMAScript grammar over bytes in the classic locale.
bool is_word(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_hex(char c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_never_literal(char c) noexcept
{
    switch (c) {
    case ' ':
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
        return true;
    default:
        return false;
    }
}

} // namespace

bool matches_open_link_pattern(std::string_view link) noexcept
{
    // "\w+" followed by ".+" matches exactly when the first word character is followed by any character but
    // a line break: a longer run of word characters only means that the second one is itself a word character.
    constexpr std::array<std::string_view, 4> prefixes{"mailto:", "tel:", "http://", "https://"};
    for (const std::string_view prefix : prefixes) {
        if (!link.starts_with(prefix))
            continue;
        const std::string_view rest = link.substr(prefix.size());
        return rest.size() >= 2 && is_word(rest[0]) && rest[1] != '\n' && rest[1] != '\r';
    }
    return false;
}

bool link_policy::allows(std::string_view link) const noexcept
{
    return !has_control_character(link) && matches_open_link_pattern(link);
}

std::string launch_form(std::string_view link)
{
    static constexpr char hex_digits[] = "0123456789ABCDEF";
    std::string form;
    form.reserve(link.size());
    for (std::size_t i = 0; i < link.size(); ++i) {
        const char c = link[i];
        const bool stray_percent = c == '%' && !(i + 2 < link.size() && is_hex(link[i + 1]) && is_hex(link[i + 2]));
        if (is_never_literal(c) || stray_percent) {
            const auto byte = static_cast<unsigned char>(c);
            form += '%';
            form += hex_digits[byte >> 4];
            form += hex_digits[byte & 0xf];
        } else {
            form += c;
        }
    }
    return form;
}

launch_rate::launch_rate(std::function<clock::time_point()> now, std::size_t burst, clock::duration refill)
    : now_(std::move(now)), burst_(burst), refill_(refill), tokens_(burst)
{}

bool launch_rate::take() noexcept
{
    const clock::time_point now = now_();
    if (!started_) {
        started_ = true;
        refilled_ = now;
    }
    if (now > refilled_ && refill_ > clock::duration::zero()) {
        const auto gained = static_cast<std::size_t>((now - refilled_) / refill_);
        if (tokens_ + gained >= burst_) {
            // Full: what time passes from here on counts again from now.
            tokens_ = burst_;
            refilled_ = now;
        } else {
            tokens_ += gained;
            refilled_ += refill_ * static_cast<clock::rep>(gained);
        }
    }
    if (tokens_ == 0)
        return false;
    --tokens_;
    return true;
}

std::string launch_rate::refusal(std::string_view link) const
{
    const auto per_minute = std::chrono::minutes(1) / refill_;
    return "link not opened: too many links in a short time (at most " + std::to_string(burst_) + " at once, then " +
           (per_minute % 60 == 0 ? std::to_string(per_minute / 60) + " a second"
                                 : std::to_string(per_minute) + " a minute") +
           "): " + std::string(link);
}

} // namespace velunor
