// The languages of the library's messages: their names, the one a caller's environment asks for, and the
// catalogs compiled in (gettext .mo bytes), through which a message's template is said with its slots filled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace velunor::idnumber {

// English is the messages' own text (the catalogs' msgids); Simplified Chinese is the zh_CN catalog.
enum class language : std::uint8_t { english, chinese };
inline constexpr std::size_t language_count = 2;

// A language as people and locales name it: "en", "en_US.UTF-8", "C", "POSIX" (English); "zh", "zh-CN",
// "zh_CN", "zh_CN.UTF-8", "zh-Hans", "zh_SG" (Simplified Chinese); none for any other.
std::optional<language> parse_language(std::string_view name);
// "en" or "zh-CN".
std::string_view language_name(language l);

// The environment's variables as gettext reads them, each empty when unset.
struct language_environment {
    std::string_view language_list; // LANGUAGE: "zh_CN:en", the first with a catalog chosen
    std::string_view lc_all, lc_messages, lang;
};
// The language the environment asks for: the locale is the first set of LC_ALL, LC_MESSAGES and LANG;
// LANGUAGE, when set, comes before it unless the locale is "C" or "POSIX" (as gettext ignores LANGUAGE
// there, so that LC_ALL=C gives every script the English text). No locale needs to be installed.
language language_of(const language_environment& environment);

// A message's template in the language: the catalog's translation, or the template itself (English, or a
// message the catalog lacks). `context` tells apart one English word of two meanings (msgctxt).
std::string_view translate(language l, std::string_view msgid);
std::string_view translate(language l, std::string_view context, std::string_view msgid);

// A slot of a template: "{name}" is replaced by `value`; a value is never read as a template.
struct slot {
    std::string_view name;
    std::string_view value;
};
// The template with its slots filled; "{{" and "}}" are a brace; a slot no value names stays as written.
std::string fill(std::string_view pattern, std::initializer_list<slot> slots);

// A message said in the language: its template translated, then filled. The templates are the catalog's
// msgids, and scripts/update-po finds them at these calls.
inline std::string say(language l, std::string_view msgid, std::initializer_list<slot> slots = {})
{
    return fill(translate(l, msgid), slots);
}
inline std::string say_in(language l, std::string_view context, std::string_view msgid,
                          std::initializer_list<slot> slots = {})
{
    return fill(translate(l, context, msgid), slots);
}

// A catalog's entries read from .mo bytes (either byte order), for the library's own catalogs and their suite:
// the translation of a msgid (with a context: "CONTEXT\4MSGID"), empty when there is none or the bytes are no
// catalog. It keeps views into the bytes.
class catalog {
public:
    catalog() = default;
    explicit catalog(std::string_view mo);
    std::string_view find(std::string_view key) const;
    std::size_t size() const { return entries_; }
    // The header entry's value (msgid ""), where msgfmt writes Language: and Plural-Forms:.
    std::string_view header() const { return header_; }

private:
    std::string_view bytes_;
    bool swapped_ = false;
    std::uint32_t entries_ = 0, originals_ = 0, translations_ = 0;
    std::string_view header_;
    std::uint32_t word(std::size_t at) const;
    std::string_view string_at(std::uint32_t table, std::uint32_t i) const;
};

} // namespace velunor::idnumber
