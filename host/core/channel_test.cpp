// Tests of the bridge's host side: which reply envelope each relay message gets, and that it names its call.
#include "channel.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace velunor;
using nlohmann::json;

namespace {

// The reply to a greet call with the name Ana, held as JSON so that it can be nested in an
// expected envelope.
const json greeting = "Hello, Ana! You've been greeted from C++!";

// A channel with the real handler, package and link policy, and services that record what they are asked.
struct channel_fixture {
    // Declared before the channel, which keeps only a reference to it. That reference and the
    // captured this also mean that a fixture must not be copied or moved.
    link_policy links{app_config().security.open_link_pattern};
    std::vector<std::string> opened;
    channel ch{handle_greet, app_config().package, links,
               shell_services{.open_link = [this](const std::string& link) -> reply {
                                  opened.push_back(link);
                                  return {outcome::success, nullptr};
                              },
                              .window_state =
                                  [] {
                                      // Two members are enough to show that the channel passes the
                                      // service's object on as the value, unchanged.
                                      return json{{"width", 480}, {"height", 260}};
                                  }}};

    // The envelope for one message, which must be strict JSON with exactly its three members.
    json answer(std::string_view message, bool from_own_page = true) const
    {
        const std::string text = answer_message(ch, message, from_own_page);
        // Parsing throws on anything that is not JSON, which fails the test at once.
        const json envelope = json::parse(text);
        EXPECT_TRUE(envelope.is_object()) << text;
        // Three members in all, together with the three names checked next, rules out both a
        // missing and an extra member.
        EXPECT_EQ(envelope.size(), 3u) << text;
        EXPECT_TRUE(envelope.contains("id") && envelope.contains("ok") && envelope.contains("value")) << text;
        return envelope;
    }
};

// The relay's message for a request text, the id beside it as the bridge writes it.
std::string message(json id, std::string_view request)
{
    return json{{"id", std::move(id)}, {"request", request}}.dump();
}

json envelope(json id, bool ok, json value)
{
    // JSON objects compare by their members, so the order in which the reply writes them does not
    // matter.
    return {{"id", std::move(id)}, {"ok", ok}, {"value", std::move(value)}};
}

} // namespace

TEST(channel_test, each_request_is_answered_under_its_own_id)
{
    const channel_fixture f;
    // The ids 0 and 4294967296 (2 to the power 32, one more than 32 bits can hold) must come back
    // whole; the channel copies the id as a JSON value instead of converting it to an integer
    // type.
    const std::pair<std::string, json> rows[] = {
        {message(1, R"({"command":"greet","args":{"name":"Ana"}})"), envelope(1, true, greeting)},
        {message(7, R"({"command":"greet","args":{"name":5}})"),
         envelope(7, false,
                  "invalid args `name` for command `greet`: invalid type: integer `5`, expected a borrowed string")},
        // Without args the handler sees an empty object.
        {message(0, R"({"command":"greet"})"),
         envelope(0, false, "invalid args `name` for command `greet`: command greet missing required key name")},
        {message(4294967296, R"({"command":"foo","args":{}})"), envelope(4294967296, false, "command foo not found")},
        // A surrogate pair is one character, read as UTF-8.
        {message(2, R"({"command":"greet","args":{"name":"\ud83d\ude00"}})"),
         envelope(2, true, "Hello, \xF0\x9F\x98\x80! You've been greeted from C++!")},
        // An id in the request text is not the call's id.
        {message(3, R"({"id":9,"command":"greet","args":{"name":"Ana"}})"), envelope(3, true, greeting)},
    };
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(f.answer(text), expected) << text;
}

TEST(channel_test, request_text_the_reader_refuses_is_answered_with_the_fault_under_its_id)
{
    const channel_fixture f;
    struct row {
        std::string request;
        std::string_view fault; // what the reason must say
    };
    // This is the JSON library's own wording, so a library that phrases it differently needs the
    // expected text changed here. It is searched for within the reason, which has more text around
    // it.
    constexpr std::string_view lone_high = "surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF";
    const row rows[] = {
        // What JSON.stringify writes for a lone surrogate: in the args, and in the command name.
        {R"({"command":"greet","args":{"name":"\ud800"}})", lone_high},
        {R"({"command":"greet","args":{"name":"ab\ud83d"}})", lone_high},
        {R"({"command":"gr\udc00","args":{}})", "surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF"},
        {"{not json", "parse error"},
        {"", "parse error"},
    };
    for (const auto& [request, fault] : rows) {
        const json reply = f.answer(message(12, request));
        EXPECT_EQ(reply["id"], 12) << request;
        EXPECT_EQ(reply["ok"], false) << request;
        const std::string value = reply["value"].get<std::string>();
        EXPECT_TRUE(value.starts_with("malformed request: ")) << value;
        EXPECT_NE(value.find(fault), std::string::npos) << value;
        // The library's tag must be gone: "[json.exception.parse_error.101] parse error..." is to
        // arrive as "parse error..." behind the channel's own prefix.
        EXPECT_EQ(value.find("[json.exception"), std::string::npos) << value;
    }
    // Read requests with no command name in them.
    const std::pair<std::string_view, std::string_view> shapes[] = {
        {R"(["greet"])", "malformed request: not an object"},
        {R"("greet")", "malformed request: not an object"},
        {R"({"args":{}})", "malformed request: no command name"},
        {R"({"command":5})", "malformed request: no command name"},
    };
    for (const auto& [request, value] : shapes)
        EXPECT_EQ(f.answer(message(5, request)), envelope(5, false, value)) << request;
}

TEST(channel_test, message_without_a_readable_id_is_answered_with_id_null)
{
    const channel_fixture f;
    // A string "1" and an explicit null count as no id, because only a JSON number is accepted.
    // The array is refused a step earlier, before any id is looked for.
    const std::pair<std::string, std::string_view> rows[] = {
        {R"({"request":"{\"command\":\"greet\"}"})", "malformed message: no numeric id"},
        {R"({"id":"1","request":"{\"command\":\"greet\"}"})", "malformed message: no numeric id"},
        {R"({"id":null,"request":"{\"command\":\"greet\"}"})", "malformed message: no numeric id"},
        {"[1]", "malformed message: not an object"},
    };
    for (const auto& [text, value] : rows)
        EXPECT_EQ(f.answer(text), envelope(nullptr, false, value)) << text;
    // Here the whole message fails to parse, so no id can be taken from it. The last one shows an
    // id of 1 to the eye, but the byte 0xFF is never valid UTF-8 and spoils the entire text.
    for (const std::string_view text : {"{not json", "", "{\"id\":1,\"request\":\"\xff\"}"}) {
        const json reply = f.answer(text);
        EXPECT_EQ(reply["id"], nullptr) << text;
        EXPECT_TRUE(reply["value"].get<std::string>().starts_with("malformed message: ")) << reply;
    }
    // A message with its id but no request text still reaches its call.
    EXPECT_EQ(f.answer(R"({"id":8})"), envelope(8, false, "malformed message: no request text"));
    // The request has to be text holding JSON; the same request given as a nested object is not
    // accepted.
    EXPECT_EQ(f.answer(R"({"id":8,"request":{"command":"greet"}})"),
              envelope(8, false, "malformed message: no request text"));
}

TEST(channel_test, message_from_elsewhere_is_refused_and_runs_nothing)
{
    channel_fixture f;
    // The sender is checked after the id is read but before the request text is looked at. That is
    // why even the text that is not JSON gets the same refusal under id 6, rather than a reason
    // about its syntax.
    const std::string_view requests[] = {
        R"({"command":"greet","args":{"name":"Ana"}})",
        R"({"command":"shell:open_link","args":{"url":"https://example.com/"}})",
        R"({"command":"shell:app_name"})",
        "{not json",
    };
    for (const auto request : requests)
        EXPECT_EQ(f.answer(message(6, request), false),
                  envelope(6, false, "request refused: it does not come from the application's page"))
            << request;
    // The allowed link among the requests would have been recorded here had its service run.
    EXPECT_TRUE(f.opened.empty());
}

TEST(channel_test, shell_answers_its_queries_and_refuses_every_other_builtin)
{
    const channel_fixture f;
    // Names are compared whole after the prefix test. "shell:" alone and "shell:app_name " with
    // its trailing space are therefore built-ins that match no operation, and the echoed space
    // gives the reply its double space. The arguments sent with shell:app_version are ignored.
    const std::pair<std::string_view, json> rows[] = {
        {R"({"command":"shell:app_name"})", envelope(1, true, "Velunor")},
        {R"({"command":"shell:app_version","args":{"x":1}})", envelope(1, true, "0.1.0")},
        {R"({"command":"shell:window_state"})", envelope(1, true, {{"width", 480}, {"height", 260}})},
        {R"({"command":"shell:set_title","args":{}})",
         envelope(1, false, "built-in command shell:set_title is not allowed")},
        {R"({"command":"shell:","args":{}})", envelope(1, false, "built-in command shell: is not allowed")},
        {R"({"command":"shell:app_name "})", envelope(1, false, "built-in command shell:app_name  is not allowed")},
        // Only the exact prefix is the shell's; anything else is the application's.
        {R"({"command":"Shell:app_name"})", envelope(1, false, "command Shell:app_name not found")},
        {R"({"command":" shell:app_name"})", envelope(1, false, "command  shell:app_name not found")},
    };
    for (const auto& [request, expected] : rows)
        EXPECT_EQ(f.answer(message(1, request)), expected) << request;
}

TEST(channel_test, open_link_runs_only_for_links_the_policy_allows)
{
    channel_fixture f;
    // Arguments pass through both JSON layers, so a NUL or newline in a link travels as an escape
    // and is back in the string by the time the policy sees it.
    const auto open = [&](const json& args) {
        return f.answer(message(3, json{{"command", "shell:open_link"}, {"args", args}}.dump()));
    };
    EXPECT_EQ(open({{"url", "https://example.com/velunor?a=1"}}), envelope(3, true, nullptr));
    using namespace std::string_literals;
    // The link with a NUL is refused as a whole, not launched as the "https://a" before it.
    for (const std::string& link : {"https://x"s, "file:///etc/passwd"s, "javascript:alert(1)"s,
                                    " https://example.com/"s, "https://a\0.example.com/"s, "https://example.com/\n"s})
        EXPECT_EQ(open({{"url", link}}), envelope(3, false, "link not allowed: " + link)) << link;
    // A missing, numeric or null url fails the string check. The array and the bare string fail
    // earlier, since arguments that are not an object are never searched, even when the text in
    // them is a link the policy would allow.
    for (const json& args : {json::object(), json{{"url", 5}}, json{{"url", nullptr}}, json::array({"https://ab"}),
                             json("https://example.com/")})
        EXPECT_EQ(open(args), envelope(3, false, "invalid args for command shell:open_link: expected a string url"))
            << args;
    // Of all the calls above, only the first reached the service.
    EXPECT_EQ(f.opened, std::vector<std::string>{"https://example.com/velunor?a=1"});
}

TEST(channel_test, an_open_link_storm_is_answered_call_by_call_and_launches_only_a_few)
{
    // The test's own clock: time stands still until this variable is changed. It is declared
    // before the fixture because the rate's clock function refers to it.
    launch_rate::clock::time_point now{};
    channel_fixture f;
    // Replaces the channel's default rate with one that reads the variable above.
    f.ch.launches = launch_rate([&] { return now; });
    const auto open = [&](int id, const std::string& link) {
        return f.answer(message(id, json{{"command", "shell:open_link"}, {"args", {{"url", link}}}}.dump()));
    };
    std::vector<std::string> asked;
    for (int i = 0; i < 50; ++i) {
        const std::string link = "https://example.com/" + std::to_string(i);
        asked.push_back(link);
        // With time standing still nothing is refilled, so exactly the first default_burst calls
        // succeed. Later ones get the rate's refusal, each under its own id. The loop's 50 calls
        // must stay above default_burst for the refusal to be reached.
        const json expected = i < static_cast<int>(launch_rate::default_burst)
                                  ? envelope(i, true, nullptr)
                                  : envelope(i, false, f.ch.launches.refusal(link));
        EXPECT_EQ(open(i, link), expected) << i;
    }
    // Checks the launches themselves and their order, not just the replies.
    EXPECT_EQ(f.opened, std::vector<std::string>(asked.begin(), asked.begin() + launch_rate::default_burst));
    // A link the policy refuses launches nothing, so it takes nothing from the rate and says why it was refused.
    now += launch_rate::default_refill;
    // Asked before the allowed link on purpose: the burst is spent, so if this refusal used up the
    // launch that the refill gave back, the next call would be turned away.
    EXPECT_EQ(open(60, "javascript:alert(1)"), envelope(60, false, "link not allowed: javascript:alert(1)"));
    EXPECT_EQ(open(61, "https://example.com/later"), envelope(61, true, nullptr));
    EXPECT_EQ(f.opened.back(), "https://example.com/later");
}

TEST(channel_test, failures_of_the_backend_or_handler_still_get_one_reply_under_the_id)
{
    // Every channel below keeps a reference to this policy, so it has to outlive them.
    const link_policy links(app_config().security.open_link_pattern);
    // A backend that offers no services.
    const channel bare{handle_greet, app_config().package, links, {}};
    EXPECT_EQ(json::parse(answer_message(bare, message(1, R"({"command":"shell:window_state"})"), true)),
              envelope(1, false, "built-in command shell:window_state is not available"));
    // The link passes the policy first; the missing service is then reported before the launch
    // rate is consulted.
    EXPECT_EQ(json::parse(answer_message(
                  bare, message(1, R"({"command":"shell:open_link","args":{"url":"https://ab"}})"), true)),
              envelope(1, false, "built-in command shell:open_link is not available"));
    // The failures take two routes. A std::exception is caught next to the call and its text joins
    // the reply, as in "the request failed: no memory". The thrown 5 carries no text, so it falls
    // through to the outer catch and gets the bare "the request failed". The id survives both,
    // because it is stored outside the inner try before any handler or service runs.
    const channel failing{[](std::string_view, const json&) -> reply { throw std::runtime_error("no memory"); },
                          app_config().package, links,
                          shell_services{.open_link = [](const std::string&) -> reply { throw 5; },
                                         .window_state = []() -> json { throw std::runtime_error("gone"); }}};
    const std::pair<std::string_view, json> rows[] = {
        {R"({"command":"greet"})", envelope(2, false, "the request failed: no memory")},
        {R"({"command":"shell:window_state"})", envelope(2, false, "the request failed: gone")},
        {R"({"command":"shell:open_link","args":{"url":"https://ab"}})", envelope(2, false, "the request failed")},
    };
    for (const auto& [request, expected] : rows)
        EXPECT_EQ(json::parse(answer_message(failing, message(2, request), true)), expected) << request;
    // Bytes that are not UTF-8 in a reply are written as U+FFFD, so the envelope stays JSON.
    const channel raw{[](std::string_view, const json&) -> reply {
                          // The literal is split because a hex escape takes in every hex digit
                          // that follows, and "b" is one. The expected text below is split for the
                          // same reason.
                          return {outcome::success, "a\xff"
                                                    "b"};
                      },
                      app_config().package,
                      links,
                      {}};
    EXPECT_EQ(json::parse(answer_message(raw, message(4, R"({"command":"x"})"), true)), envelope(4, true,
                                                                                                 "a\xEF\xBF\xBD"
                                                                                                 "b"));
    // An absent handler is noticed before it would be called, and the reply reads the same as for
    // an unknown command.
    const channel no_handler{nullptr, app_config().package, links, {}};
    EXPECT_EQ(json::parse(answer_message(no_handler, message(4, R"({"command":"greet"})"), true)),
              envelope(4, false, "command greet not found"));
}
