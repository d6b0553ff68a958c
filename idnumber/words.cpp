// The words every front end reads from its caller, each with the one message for what is wrong.
#include "words.hpp"

#include <charconv>
#include <random>
#include <string>

namespace velunor::idnumber {

namespace {

// "'x' not in {a,b,c}": the choices in the order a reader looks for them, alphabetically.
failure not_among(std::string_view word, std::string_view choices)
{
    std::string set(1, '{'); // appended: GCC 12 warns falsely on "{" + std::string
    set.append(choices).append("}");
    return said([&](language l) {
        return say(l, "{word} not in {choices}", {{"word", quoted(word)}, {"choices", set}});
    });
}

constexpr std::string_view max_text = "18446744073709551615";

} // namespace

result<region_rule> parse_region_rule(std::string_view word)
{
    if (word == "strict")
        return region_rule::strict;
    if (word == "known")
        return region_rule::known;
    if (word == "off")
        return region_rule::off;
    return not_among(word, "known,off,strict");
}

std::string_view region_rule_name(region_rule rule)
{
    switch (rule) {
    case region_rule::known:
        return "known";
    case region_rule::off:
        return "off";
    case region_rule::strict:
        break;
    }
    return "strict";
}

result<code_set> parse_code_set(std::string_view word)
{
    if (word == "current")
        return code_set::current;
    if (word == "2009")
        return code_set::list_2009;
    if (word == "period")
        return code_set::period;
    return not_among(word, "2009,current,period");
}

std::string_view code_set_name(code_set codes)
{
    switch (codes) {
    case code_set::list_2009:
        return "2009";
    case code_set::period:
        return "period";
    case code_set::current:
        break;
    }
    return "current";
}

result<sex> parse_sex(std::string_view word)
{
    if (word == "male" || word == "M" || word == "男")
        return sex::male;
    if (word == "female" || word == "F" || word == "女")
        return sex::female;
    return not_among(word, "female,male,F,M,女,男");
}

result<std::uint64_t> parse_whole_number(std::string_view text, std::uint64_t least)
{
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    if (!digits)
        return not_a_whole_number(quoted(text), least);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range || end != text.data() + text.size()) {
        // Its leading zeros dropped, so that the message shows the number (a long one cut).
        const std::string_view number = text.substr(std::min(text.find_first_not_of('0'), text.size() - 1));
        const std::string shown = number.size() > 40 ? quoted(number) : std::string(number);
        return said([&](language l) {
            return say(l, "{number} is more than {most}", {{"number", shown}, {"most", max_text}});
        });
    }
    if (value < least)
        return not_a_whole_number(text, least);
    return value;
}

failure not_a_whole_number(std::string_view shown, std::uint64_t least)
{
    const std::string from = std::to_string(least);
    return said([&](language l) {
        return say(l, "{number} is not a whole number from {least} to {most}",
                   {{"number", shown}, {"least", from}, {"most", max_text}});
    });
}

result<language> read_language(std::string_view word)
{
    if (const std::optional<language> l = parse_language(word))
        return *l;
    return not_among(word, "en,zh-CN");
}

std::uint64_t fresh_seed()
{
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

} // namespace velunor::idnumber
