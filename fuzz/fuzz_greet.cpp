// Fuzz target for the command handler: arbitrary command names and argument bytes.
//
// Input: one byte giving the command name's length, the name, then the argument bytes. Argument bytes that
// parse as JSON are that value; any others are passed as one JSON string holding those bytes.
#include "fuzz_check.hpp"
#include "greet.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using nlohmann::json;
using velunor::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto bytes = std::string_view(reinterpret_cast<const char*>(data), size);
    const std::size_t name_length = bytes.empty() ? 0 : std::min<std::size_t>(bytes[0] & 0xff, size - 1);
    const auto command = bytes.substr(bytes.empty() ? 0 : 1, name_length);
    const auto argument_bytes = bytes.substr(std::min(size, 1 + name_length));

    json args = json::parse(argument_bytes.begin(), argument_bytes.end(), nullptr, false);
    if (args.is_discarded())
        args = std::string(argument_bytes);

    const velunor::reply reply = velunor::handle_greet(command, args);
    require(reply.value.is_string(), "the reply value is a JSON string");
    // Names and arguments may hold any bytes; the reply must still be writable as JSON text.
    (void)reply.value.dump(-1, ' ', false, json::error_handler_t::replace);

    const auto& text = reply.value.get_ref<const std::string&>();
    if (command != "greet") {
        require(reply.result == velunor::outcome::error, "an unknown command fails");
        require(text == "command " + std::string(command) + " not found", "the not-found text names the command");
        return 0;
    }
    const bool has_name = args.is_object() && args.contains("name");
    if (has_name && args["name"].is_string()) {
        const auto& name = args["name"].get_ref<const std::string&>();
        const std::string opening = "Hello, " + name + "! You've been greeted from ";
        require(reply.result == velunor::outcome::success, "greet with a string name succeeds");
        require(text.size() > opening.size() && text.compare(0, opening.size(), opening) == 0 && text.back() == '!',
                "the greeting carries the name unchanged");
        return 0;
    }
    require(reply.result == velunor::outcome::error, "greet without a string name fails");
    const std::string opening = "invalid args `name` for command `greet`: ";
    if (!has_name)
        require(text == opening + "command greet missing required key name", "the missing-key text");
    else
        require(text.starts_with(opening + "invalid type: ") && text.ends_with(", expected a borrowed string"),
                "the invalid-type text");
    return 0;
}
