// The page's command handler: `greet`, and the error replies for every other command the page sends.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace velunor {

enum class outcome { success, error };

// Exactly one reply per request; its value is always a JSON string.
struct reply {
    outcome result;
    nlohmann::json value;
};

// Answers one request of the page: the command name as the page wrote it and the call's argument value.
reply handle_greet(std::string_view command, const nlohmann::json& args);

// The reply's value as JSON text; never throws, since a command name that is not valid UTF-8 is echoed
// in the not-found reply: such bytes are written as U+FFFD.
std::string to_json_text(const reply& answer);

using command_handler = reply (*)(std::string_view command, const nlohmann::json& args);

} // namespace velunor
