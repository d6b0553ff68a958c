// Fuzz target for the bridge's host side: arbitrary relay messages, from the page or from elsewhere.
//
// Input: one byte whose low bit says whether the message comes from the application's own page, then the
// message bytes. Whatever they hold, exactly one reply envelope comes back as strict JSON. For long runs, take
// -dict=fuzz/channel.dict.
#include "channel.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

using nlohmann::json;
using velunor::fuzz::require;

namespace {

const velunor::link_policy& links()
{
    static const velunor::link_policy policy(velunor::app_config().security.open_link_pattern);
    return policy;
}

velunor::reply opened(const std::string& link)
{
    require(links().allows(link), "only allowed links are opened");
    return {velunor::outcome::success, nullptr};
}

json window_state()
{
    return {{"width", 480}};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const velunor::channel ch{velunor::handle_greet, velunor::app_config().package, links(),
                                     velunor::shell_services{.open_link = opened, .window_state = window_state}};
    if (size == 0)
        return 0;
    const bool own = (data[0] & 1) != 0;
    const auto message = std::string_view(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::string text = velunor::answer_message(ch, message, own);
    const json envelope = json::parse(text, nullptr, false);
    require(envelope.is_object() && envelope.size() == 3, "the reply is an envelope of three members");
    require(envelope.contains("id") && envelope.contains("ok") && envelope["ok"].is_boolean() &&
                envelope.contains("value"),
            "the envelope has its id, ok and value");
    // The id a readable message carries is the one its reply carries.
    const json read = json::parse(message, nullptr, false);
    if (read.is_object() && read.contains("id") && read["id"].is_number())
        require(envelope["id"] == read["id"], "the reply carries the message's id");
    else
        require(envelope["id"].is_null(), "a message without a numeric id is answered with id null");
    if (!own)
        require(envelope["ok"] == false, "a message from elsewhere is refused");
    return 0;
}
