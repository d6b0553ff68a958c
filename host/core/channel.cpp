// The bridge's host side: reads a relay message, refuses what may not run, and writes the one reply envelope.
#include "channel.hpp"

#include <exception>
#include <utility>

namespace velunor {

namespace {

using nlohmann::json;

constexpr std::string_view builtin_prefix = "shell:";

reply failure(std::string text)
{
    return {outcome::error, std::move(text)};
}

// The JSON reader's reason without its "[json.exception.parse_error.101] " tag.
std::string reason_of(const json::exception& error)
{
    std::string_view text = error.what();
    if (const auto end = text.find("] "); text.starts_with("[json.exception.") && end != std::string_view::npos)
        text.remove_prefix(end + 2);
    return std::string(text);
}

reply open_link(const channel& ch, const json& args)
{
    const auto url = args.is_object() ? args.find("url") : args.end();
    if (url == args.end() || !url->is_string())
        return failure("invalid args for command shell:open_link: expected a string url");
    const std::string& link = url->get_ref<const std::string&>();
    if (!ch.links.allows(link))
        return failure("link not allowed: " + link);
    if (!ch.services.open_link)
        return failure("built-in command shell:open_link is not available");
    if (!ch.launches.take())
        return failure(ch.launches.refusal(link));
    return ch.services.open_link(link);
}

// The shell's own operations: opening an allowed link and three queries. Everything else a shell might offer
// (changing the window, notifications, dialogs, running programs) is refused.
reply builtin(const channel& ch, std::string_view command, const json& args)
{
    if (command == "shell:open_link")
        return open_link(ch, args);
    if (command == "shell:app_name")
        return {outcome::success, std::string(ch.package.product_name)};
    if (command == "shell:app_version")
        return {outcome::success, std::string(ch.package.version)};
    if (command == "shell:window_state") {
        if (!ch.services.window_state)
            return failure("built-in command shell:window_state is not available");
        return {outcome::success, ch.services.window_state()};
    }
    return failure("built-in command " + std::string(command) + " is not allowed");
}

// The request text, {"command": "...", "args": ...}, answered.
reply answer_request(const channel& ch, const std::string& text)
{
    json request;
    try {
        request = json::parse(text);
    } catch (const json::parse_error& error) {
        return failure("malformed request: " + reason_of(error));
    }
    if (!request.is_object())
        return failure("malformed request: not an object");
    const auto command = request.find("command");
    if (command == request.end() || !command->is_string())
        return failure("malformed request: no command name");
    static const json no_args = json::object();
    const auto args = request.find("args");
    const json& argument = args != request.end() ? *args : no_args;
    const std::string& name = command->get_ref<const std::string&>();
    if (std::string_view(name).starts_with(builtin_prefix))
        return builtin(ch, name, argument);
    if (ch.handler == nullptr)
        return failure("command " + name + " not found");
    return ch.handler(name, argument);
}

// The message, {"id": n, "request": "<text>"}, answered; `id` is set as soon as it is read.
reply answer(const channel& ch, std::string_view text, bool from_own_page, json& id)
{
    json message;
    try {
        message = json::parse(text);
    } catch (const json::parse_error& error) {
        return failure("malformed message: " + reason_of(error));
    }
    if (!message.is_object())
        return failure("malformed message: not an object");
    if (const auto number = message.find("id"); number != message.end() && number->is_number())
        id = *number;
    else
        return failure("malformed message: no numeric id");
    if (!from_own_page)
        return failure("request refused: it does not come from the application's page");
    const auto request = message.find("request");
    if (request == message.end() || !request->is_string())
        return failure("malformed message: no request text");
    return answer_request(ch, request->get_ref<const std::string&>());
}

} // namespace

std::string answer_message(const channel& ch, std::string_view message, bool from_own_page) noexcept
{
    json id = nullptr;
    try {
        reply result = [&] {
            try {
                return answer(ch, message, from_own_page, id);
            } catch (const std::exception& error) {
                return failure(std::string("the request failed: ") + error.what());
            }
        }();
        const json envelope = {
            {"id", id}, {"ok", result.result == outcome::success}, {"value", std::move(result.value)}};
        // Bytes that are not UTF-8 (a command name echoed in a reply) are written as U+FFFD.
        return envelope.dump(-1, ' ', false, json::error_handler_t::replace);
    } catch (...) {
        // Only running out of memory gets here.
    }
    try {
        return json{{"id", id}, {"ok", false}, {"value", "the request failed"}}.dump();
    } catch (...) {
        return R"({"id":null,"ok":false,"value":"the request failed"})";
    }
}

} // namespace velunor
