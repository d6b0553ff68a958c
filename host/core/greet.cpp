// The command handler: `greet` and the error replies for every other request.
#include "greet.hpp"
#include "shortest_decimal.hpp"

#include <string>

namespace velunor {

namespace {

using json = nlohmann::json;

// A floating-point number in the shortest decimal form that reads back as the same value, with ".0"
// added to a whole number so that it does not read as an integer.
std::string float_text(double value)
{
    std::string text = shortest_decimal(value);
    if (text.find_first_of(".en") == std::string::npos)
        text += ".0";
    return text;
}

// The value found where a string was expected, described for the invalid-type reason.
std::string description_of(const json& value)
{
    switch (value.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
        return "integer `" + std::to_string(value.get<json::number_integer_t>()) + "`";
    case json::value_t::number_unsigned:
        return "integer `" + std::to_string(value.get<json::number_unsigned_t>()) + "`";
    case json::value_t::number_float:
        return "floating point `" + float_text(value.get<double>()) + "`";
    case json::value_t::array:
        return "sequence";
    case json::value_t::object:
        return "map";
    case json::value_t::binary:
        return "byte array";
    case json::value_t::string:
        return "string"; // not reached: a string is the expected type
    case json::value_t::discarded:
        break;
    }
    return "null";
}

reply invalid_args(const std::string& reason)
{
    return {outcome::error, "invalid args `name` for command `greet`: " + reason};
}

} // namespace

reply handle_greet(std::string_view command, const json& args)
{
    if (command != "greet")
        return {outcome::error, "command " + std::string(command) + " not found"};

    // Only an object has members; for any other argument value `name` counts as missing.
    const json* name = nullptr;
    if (args.is_object()) {
        const auto member = args.find("name");
        if (member != args.end())
            name = &*member;
    }
    if (!name)
        return invalid_args("command greet missing required key name");
    // Read in place: the reply is the only copy made of the name.
    const auto* text = name->get_ptr<const json::string_t*>();
    if (!text)
        return invalid_args("invalid type: " + description_of(*name) + ", expected a borrowed string");
    return {outcome::success, "Hello, " + *text + "! You've been greeted from C++!"};
}

std::string to_json_text(const reply& answer)
{
    return answer.value.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace velunor
