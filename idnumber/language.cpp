// The languages of messages: names, the environment's choice, the compiled-in catalogs and templates filled.
#include "language.hpp"

#include <cstring>

// The zh_CN catalog as msgfmt compiled it from po/zh_CN.po at build time.
#include "zh_CN_mo.hpp"

namespace velunor::idnumber {

namespace {

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_letters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// A locale name without its encoding and modifier: "zh_CN.UTF-8@x" is "zh_CN".
std::string_view bare(std::string_view name)
{
    return name.substr(0, std::min(name.find('.'), name.find('@')));
}

bool is_c_locale(std::string_view name)
{
    const std::string_view b = bare(name);
    return b == "C" || b == "POSIX";
}

} // namespace

std::optional<language> parse_language(std::string_view name)
{
    if (name.empty())
        return std::nullopt;
    if (is_c_locale(name))
        return language::english;
    const std::string_view b = bare(name);
    const std::size_t cut = std::min(b.find('_'), b.find('-'));
    const std::string_view code = b.substr(0, cut);
    const std::string_view rest = cut < b.size() ? b.substr(cut + 1) : std::string_view{};
    if (same_letters(code, "en"))
        return language::english;
    if (!same_letters(code, "zh"))
        return std::nullopt;
    // Simplified Chinese is written in mainland China and Singapore; zh_TW, zh_HK and zh-Hant are Traditional,
    // which no catalog here has.
    for (std::string_view simplified : {"", "cn", "sg", "hans", "hans-cn", "hans_cn"})
        if (same_letters(rest, simplified))
            return language::chinese;
    return std::nullopt;
}

std::string_view language_name(language l)
{
    return l == language::chinese ? "zh-CN" : "en";
}

language language_of(const language_environment& environment)
{
    std::string_view locale = environment.lc_all;
    if (locale.empty())
        locale = environment.lc_messages;
    if (locale.empty())
        locale = environment.lang;
    if (!locale.empty() && is_c_locale(locale))
        return language::english;
    if (!environment.language_list.empty()) {
        std::string_view list = environment.language_list;
        // Its first entry with a catalog; none (LANGUAGE=fr): the messages' own text, as gettext gives.
        while (!list.empty()) {
            const std::size_t colon = std::min(list.find(':'), list.size());
            if (const std::optional<language> l = parse_language(list.substr(0, colon)))
                return *l;
            list.remove_prefix(colon == list.size() ? colon : colon + 1);
        }
        return language::english;
    }
    return parse_language(locale).value_or(language::english);
}

catalog::catalog(std::string_view mo) : bytes_(mo)
{
    // The header: magic, revision, number of strings, offsets of the originals' and the translations' tables.
    if (mo.size() < 20)
        return;
    const std::uint32_t magic = word(0);
    if (magic == 0xde120495)
        swapped_ = true;
    else if (magic != 0x950412de)
        return;
    if (word(4) >> 16 != 0) // a major revision this reader does not know
        return;
    const std::uint32_t n = word(8), originals = word(12), translations = word(16);
    // Every table within the bytes, and every string's end (its NUL) too.
    const auto table_fits = [&](std::uint32_t at) { return at <= mo.size() && (mo.size() - at) / 8 >= n; };
    if (!table_fits(originals) || !table_fits(translations))
        return;
    for (std::uint32_t i = 0; i < 2 * n; ++i) {
        const std::size_t at = (i < n ? originals : translations) + std::size_t{8} * (i % n);
        const std::uint32_t length = word(at), offset = word(at + 4);
        if (offset > mo.size() || length >= mo.size() - offset || mo[offset + length] != '\0')
            return;
    }
    originals_ = originals;
    translations_ = translations;
    entries_ = n;
    // msgfmt sorts the originals by their bytes, which find's binary search needs: unsorted bytes are no catalog.
    for (std::uint32_t i = 1; i < n; ++i)
        if (!(string_at(originals_, i - 1) < string_at(originals_, i))) {
            entries_ = 0;
            return;
        }
    if (n > 0 && string_at(originals_, 0).empty())
        header_ = string_at(translations_, 0);
}

std::uint32_t catalog::word(std::size_t at) const
{
    std::uint32_t w = 0;
    std::memcpy(&w, bytes_.data() + at, 4);
    if (swapped_)
        w = (w >> 24) | ((w >> 8) & 0xff00) | ((w << 8) & 0xff0000) | (w << 24);
    return w;
}

std::string_view catalog::string_at(std::uint32_t table, std::uint32_t i) const
{
    const std::size_t at = table + std::size_t{8} * i;
    return bytes_.substr(word(at + 4), word(at));
}

std::string_view catalog::find(std::string_view key) const
{
    if (key.empty())
        return {};
    std::uint32_t low = 0, high = entries_;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        const std::string_view original = string_at(originals_, middle);
        if (original == key)
            return string_at(translations_, middle);
        if (original < key)
            low = middle + 1;
        else
            high = middle;
    }
    return {};
}

namespace {

const catalog& catalog_of(language l)
{
    static const catalog none;
    static const catalog chinese(std::string_view(reinterpret_cast<const char*>(zh_CN_mo), sizeof zh_CN_mo));
    return l == language::chinese ? chinese : none;
}

} // namespace

std::string_view translate(language l, std::string_view msgid)
{
    if (l == language::english)
        return msgid;
    const std::string_view found = catalog_of(l).find(msgid);
    return found.empty() ? msgid : found;
}

std::string_view translate(language l, std::string_view context, std::string_view msgid)
{
    if (l == language::english)
        return msgid;
    // The key of an entry with a context: the context, EOT, the msgid.
    char room[256];
    if (context.size() + 1 + msgid.size() > sizeof room)
        return msgid;
    std::memcpy(room, context.data(), context.size());
    room[context.size()] = '\4';
    std::memcpy(room + context.size() + 1, msgid.data(), msgid.size());
    const std::string_view found = catalog_of(l).find(std::string_view(room, context.size() + 1 + msgid.size()));
    return found.empty() ? msgid : found;
}

std::string fill(std::string_view pattern, std::initializer_list<slot> slots)
{
    std::string out;
    out.reserve(pattern.size() + 32);
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if ((c == '{' || c == '}') && i + 1 < pattern.size() && pattern[i + 1] == c) {
            out += c;
            i += 2;
            continue;
        }
        if (c == '{') {
            const std::size_t close = pattern.find('}', i + 1);
            if (close != std::string_view::npos) {
                const std::string_view name = pattern.substr(i + 1, close - i - 1);
                const slot* named = nullptr;
                for (const slot& s : slots)
                    if (s.name == name)
                        named = &s;
                if (named) {
                    out += named->value;
                    i = close + 1;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    return out;
}

} // namespace velunor::idnumber
