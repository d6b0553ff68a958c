// Tests of the page's greet handler: every kind of request and its exact reply.
#include "greet.hpp"

#include <gtest/gtest.h>

using namespace velunor;
using json = nlohmann::json;

namespace {

// One request and its expected reply. The views point at string literals, which outlive the table,
// and carry their own length, so a command or a reply may hold a NUL.
struct row {
    std::string_view command;
    std::string_view args; // JSON text
    outcome result;
    std::string_view text;
};

constexpr std::string_view missing = "invalid args `name` for command `greet`: command greet missing required key name";

// Wraps a type description in the full text of the invalid-type reply. The wording is spelled out
// here rather than taken from the handler, so a change there fails the test.
std::string mistyped(std::string_view description)
{
    return "invalid args `name` for command `greet`: invalid type: " + std::string(description) +
           ", expected a borrowed string";
}

void expect_reply(std::string_view command, const json& args, outcome result, std::string_view text)
{
    const reply answer = handle_greet(command, args);
    EXPECT_EQ(answer.result, result) << command << " " << args;
    // get_ref throws on a value that is not a string, so this check has to stop first. ASSERT_TRUE
    // returns from this helper only, and the caller's loop goes on with its next row.
    ASSERT_TRUE(answer.value.is_string()) << command << " " << args;
    EXPECT_EQ(answer.value.get_ref<const std::string&>(), text) << command << " " << args;
}

} // namespace

TEST(greet_test, greet_with_a_name)
{
    const row rows[] = {
        {"greet", R"({"name": "Velunor"})", outcome::success, "Hello, Velunor! You've been greeted from C++!"},
        {"greet", R"({"name": ""})", outcome::success, "Hello, ! You've been greeted from C++!"},
        {"greet", R"({"name": "  two  spaces "})", outcome::success,
         "Hello,   two  spaces ! You've been greeted from C++!"},
        {"greet", R"({"name": "<b>&\"{}\n"})", outcome::success, "Hello, <b>&\"{}\n! You've been greeted from C++!"},
        {"greet", R"({"name": "\u5f20\u4e09"})", outcome::success,
         "Hello, \xE5\xBC\xA0\xE4\xB8\x89! You've been greeted from C++!"},
        {"greet", R"({"extra": 1, "name": "x", "more": [null]})", outcome::success,
         "Hello, x! You've been greeted from C++!"},
    };
    for (const auto& r : rows)
        expect_reply(r.command, json::parse(r.args), r.result, r.text);
}

TEST(greet_test, other_command_names_are_not_found)
{
    // The command is compared whole and before the arguments are looked at, so "Greet" with no
    // name is not found rather than missing a key. The NUL row needs explicit lengths (8 + 6 + 10
    // = 24 for the reply): a plain literal would end at the NUL and become "greet".
    const row rows[] = {
        {"Greet", "{}", outcome::error, "command Greet not found"},
        {"GREET", R"({"name": "x"})", outcome::error, "command GREET not found"},
        {"greet ", R"({"name": "x"})", outcome::error, "command greet  not found"},
        {" greet", R"({"name": "x"})", outcome::error, "command  greet not found"},
        {"greeting", R"({"name": "x"})", outcome::error, "command greeting not found"},
        {"gree", R"({"name": "x"})", outcome::error, "command gree not found"},
        {"", R"({"name": "x"})", outcome::error, "command  not found"},
        {std::string_view("greet\0", 6), R"({"name": "x"})", outcome::error,
         std::string_view("command greet\0 not found", 24)},
    };
    for (const auto& r : rows)
        expect_reply(r.command, json::parse(r.args), r.result, r.text);
}

TEST(greet_test, greet_without_a_name_member)
{
    // Arguments that are not an object count as having no name, even an array holding a suitable
    // object. Keys match exactly, by case and spaces.
    for (const std::string_view args : {"{}", "[]", "5", "null", "true", "1.5", R"("name")", R"([{"name": "x"}])",
                                        R"({"Name": "x"})", R"({"name ": "x"})", R"({"other": "x"})"})
        expect_reply("greet", json::parse(args), outcome::error, missing);
}

TEST(greet_test, greet_with_a_name_that_is_not_a_string)
{
    // A null name is present but mistyped, unlike an absent one. 18446744073709551615 is the
    // largest unsigned 64-bit integer; one more parses as floating point and gains ".0", while
    // 1e+20 already has an exponent and gains nothing.
    const std::pair<std::string_view, std::string_view> rows[] = {
        {"null", "null"},
        {"true", "boolean `true`"},
        {"false", "boolean `false`"},
        {"5", "integer `5`"},
        {"0", "integer `0`"},
        {"-5", "integer `-5`"},
        {"-9223372036854775808", "integer `-9223372036854775808`"},
        {"18446744073709551615", "integer `18446744073709551615`"},
        {"1.5", "floating point `1.5`"},
        {"-0.25", "floating point `-0.25`"},
        {"0.1", "floating point `0.1`"},
        {"5.0", "floating point `5.0`"},
        {"-0.0", "floating point `-0.0`"},
        {"1e300", "floating point `1e+300`"},
        {"1.5e-7", "floating point `1.5e-07`"},
        {"18446744073709551616", "floating point `18446744073709551616.0`"},
        {"1e20", "floating point `1e+20`"},
        {"[]", "sequence"},
        {R"(["x"])", "sequence"},
        {"{}", "map"},
        {R"({"name": "x"})", "map"},
    };
    // Splicing the raw text into the JSON lets the parser choose the number kind, so 5 and 5.0
    // stay distinct.
    for (const auto& [value, description] : rows)
        expect_reply("greet", json::parse(R"({"name": )" + std::string(value) + "}"), outcome::error,
                     mistyped(description));
}

TEST(greet_test, every_reply_serialises)
{
    EXPECT_EQ(to_json_text(handle_greet("greet", json::parse(R"({"name": "a\"b"})"))),
              R"("Hello, a\"b! You've been greeted from C++!")");
    // A command name that is not UTF-8 is echoed; its bytes serialise as U+FFFD instead of throwing.
    EXPECT_EQ(to_json_text(handle_greet("\xff\xfe", json::object())), "\"command \xEF\xBF\xBD\xEF\xBF\xBD not found\"");
    // \xC3 opens a two-byte sequence that the text ends before completing; it too becomes one
    // U+FFFD.
    EXPECT_EQ(to_json_text(handle_greet("gr\xC3", json::object())), "\"command gr\xEF\xBF\xBD not found\"");
}
