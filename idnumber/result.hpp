// A value or the message of why there is none: how the library's fallible functions answer.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace velunor::idnumber {

struct failure {
    std::string message;
};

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
    const E& cause() const { return std::get<1>(state_); }

private:
    std::variant<T, E> state_;
};

} // namespace velunor::idnumber
