// A value or the message of why there is none: how the library's fallible functions answer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "language.hpp"

namespace velunor::idnumber {

// A word the caller gave, in quotes for a message: its first 40 characters (UTF-8) and "…" when it has more,
// so that a message stays short whatever the input.
inline std::string quoted(std::string_view text)
{
    constexpr std::size_t shown = 40;
    std::size_t end = 0;
    for (std::size_t characters = 0; end < text.size(); ++end)
        if ((static_cast<unsigned char>(text[end]) & 0xc0) != 0x80 && characters++ == shown)
            break;
    std::string out;
    out.reserve(end + 5);
    out.append("'").append(text.substr(0, end)).append(end < text.size() ? "…'" : "'");
    return out;
}

// A message in each language, made when the failure is: failures are rare, and a failure that holds its
// message in every language stays a plain value that each front end says in its caller's language.
struct failure {
    std::string message;      // in English
    std::string chinese = {}; // in Chinese; empty for a message the catalog does not translate

    const std::string& in(language l) const { return l == language::chinese && !chinese.empty() ? chinese : message; }
};

// The failure of a message made by `say(language)` in each language.
template <class Say>
failure said(Say&& say)
{
    return failure{say(language::english), say(language::chinese)};
}

// E carries at least a `message`; a richer one says more of the cause.
template <class T, class E = failure>
class result {
public:
    result(T value) : state_(std::move(value)) {}
    result(E error) : state_(std::move(error)) {}

    explicit operator bool() const { return state_.index() == 0; }
    const T& value() const& { return std::get<0>(state_); }
    T& value() & { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const std::string& error() const { return std::get<1>(state_).message; }
    const std::string& error(language l) const { return std::get<1>(state_).in(l); }
    const E& cause() const { return std::get<1>(state_); }

private:
    std::variant<T, E> state_;
};

} // namespace velunor::idnumber
