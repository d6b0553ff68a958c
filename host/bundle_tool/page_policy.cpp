// The origin's Content-Security-Policy: the entry document's inline code found, hashed and written as sources.
#include "page_policy.hpp"

#include <algorithm>
#include <cstdint>

#include <mbedtls/sha256.h>

namespace velunor::tools {

namespace {

// ---- reading the markup ----

char ascii_lower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_space(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f';
}

bool is_alnum(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The document as the parser sees it: CR LF and a lone CR become LF before anything is read.
std::string normalized_lines(std::string_view document)
{
    std::string out;
    out.reserve(document.size());
    for (std::size_t i = 0; i < document.size(); ++i) {
        if (document[i] != '\r') {
            out += document[i];
            continue;
        }
        out += '\n';
        if (i + 1 < document.size() && document[i + 1] == '\n')
            ++i;
    }
    return out;
}

void append_utf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// An attribute value with its character references decoded: the five of XML and numeric ones. Any other
// named reference gives nothing, since the browser would hash a text this reader cannot know; an "&" that
// starts no reference stays as it is.
std::optional<std::string> decoded_value(std::string_view value)
{
    static constexpr std::array<std::pair<std::string_view, char>, 5> named{
        {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}}};
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '&') {
            out += value[i];
            continue;
        }
        const std::string_view rest = value.substr(i + 1);
        if (rest.starts_with('#')) {
            const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
            std::size_t at = hex ? 2 : 1;
            std::uint32_t code = 0;
            const std::size_t digits_from = at;
            for (; at < rest.size() && at - digits_from < 7; ++at) {
                const char c = ascii_lower(rest[at]);
                const int digit = c >= '0' && c <= '9' ? c - '0' : (hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1);
                if (digit < 0)
                    break;
                code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            }
            if (at == digits_from || at >= rest.size() || rest[at] != ';' || code == 0 || code > 0x10FFFF ||
                (code >= 0xD800 && code <= 0xDFFF))
                return std::nullopt;
            append_utf8(out, code);
            i += at + 1;
            continue;
        }
        std::size_t name_end = 0;
        while (name_end < rest.size() && is_alnum(rest[name_end]))
            ++name_end;
        if (name_end == 0) {
            out += '&';
            continue;
        }
        const auto known =
            std::find_if(named.begin(), named.end(), [&](const auto& entry) { return rest.starts_with(entry.first); });
        if (known == named.end())
            return std::nullopt;
        out += known->second;
        i += known->first.size();
    }
    return out;
}

struct attribute {
    std::string name; // lower case
    std::string_view value;
};

// Reads a start tag's attributes from `at` (just after its name) to its ">", which `at` is left after. The
// first of two attributes of one name is the one the browser keeps.
std::vector<attribute> read_attributes(std::string_view text, std::size_t& at)
{
    std::vector<attribute> attributes;
    while (at < text.size()) {
        while (at < text.size() && (is_space(text[at]) || text[at] == '/'))
            ++at;
        if (at >= text.size())
            break;
        if (text[at] == '>') {
            ++at;
            break;
        }
        attribute read;
        // The first character is part of the name even when it is "=".
        do
            read.name += ascii_lower(text[at++]);
        while (at < text.size() && !is_space(text[at]) && text[at] != '/' && text[at] != '>' && text[at] != '=');
        while (at < text.size() && is_space(text[at]))
            ++at;
        if (at < text.size() && text[at] == '=') {
            ++at;
            while (at < text.size() && is_space(text[at]))
                ++at;
            if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
                const char quote = text[at++];
                const std::size_t end = std::min(text.find(quote, at), text.size());
                read.value = text.substr(at, end - at);
                at = std::min(end + 1, text.size());
            } else {
                const std::size_t from = at;
                while (at < text.size() && !is_space(text[at]) && text[at] != '>')
                    ++at;
                read.value = text.substr(from, at - from);
            }
        }
        const bool repeated =
            std::any_of(attributes.begin(), attributes.end(), [&](const attribute& a) { return a.name == read.name; });
        if (!repeated)
            attributes.push_back(std::move(read));
    }
    return attributes;
}

// Where the raw text of a <script> or <style> ends: its "</name" in any case, or the end of the document.
std::size_t raw_text_end(std::string_view text, std::size_t from, std::string_view name)
{
    for (std::size_t at = text.find("</", from); at != std::string_view::npos; at = text.find("</", at + 2)) {
        std::size_t i = 0;
        while (i < name.size() && at + 2 + i < text.size() && ascii_lower(text[at + 2 + i]) == name[i])
            ++i;
        if (i == name.size())
            return at;
    }
    return text.size();
}

void add_unique(std::vector<std::string>& list, std::string text)
{
    if (std::find(list.begin(), list.end(), text) == list.end())
        list.push_back(std::move(text));
}

std::string hash_source(std::string_view text)
{
    const auto digest = sha256(text);
    return "'sha256-" + base64(digest.data(), digest.size()) + "'";
}

// script-src or style-src: the origin, then each inline text by hash. Event handler and style attributes match a
// hash only with 'unsafe-hashes'; that keeps them to the exact texts the page carries, where 'unsafe-inline'
// (which a hash in the list would switch off anyway) would let any injected attribute or element run or style.
// The page's markup stays as it is, so its two style attributes are hashed rather than moved to the sheet.
std::string source_list(std::string_view directive, const std::vector<std::string>& elements,
                        const std::vector<std::string>& attributes)
{
    std::string list = std::string(directive) + " 'self'";
    if (!attributes.empty())
        list += " 'unsafe-hashes'";
    std::vector<std::string> hashes;
    for (const auto* texts : {&elements, &attributes})
        for (const auto& text : *texts)
            add_unique(hashes, hash_source(text));
    for (const auto& hash : hashes)
        list += ' ' + hash;
    return list;
}

} // namespace

std::array<unsigned char, 32> sha256(std::string_view bytes)
{
    // mbedTLS's, the project's one crypto library.
    std::array<unsigned char, 32> digest{};
    mbedtls_sha256_ret(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data(), 0);
    return digest;
}

std::string base64(const unsigned char* bytes, std::size_t size)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t at = 0; at < size; at += 3) {
        const std::size_t count = std::min<std::size_t>(3, size - at);
        std::uint32_t group = std::uint32_t{bytes[at]} << 16;
        if (count > 1)
            group |= std::uint32_t{bytes[at + 1]} << 8;
        if (count > 2)
            group |= bytes[at + 2];
        for (std::size_t i = 0; i < 4; ++i)
            out += i <= count ? alphabet[(group >> (18 - 6 * i)) & 63] : '=';
    }
    return out;
}

inline_code_result find_inline_code(std::string_view document)
{
    const std::string text = normalized_lines(document);
    inline_code code;
    for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at)) {
        ++at;
        if (text.compare(at, 3, "!--") == 0) {
            const std::size_t end = text.find("-->", at + 3);
            at = end == std::string::npos ? text.size() : end + 3;
            continue;
        }
        // End tags, the doctype and processing instructions carry no code.
        if (at < text.size() && (text[at] == '/' || text[at] == '!' || text[at] == '?')) {
            at = std::min(text.find('>', at), text.size());
            continue;
        }
        std::string name;
        while (at < text.size() && is_alnum(text[at]))
            name += ascii_lower(text[at++]);
        if (name.empty())
            continue; // a "<" in text
        const std::vector<attribute> attributes = read_attributes(text, at);
        bool has_src = false;
        for (const auto& [attribute_name, value] : attributes) {
            has_src = has_src || attribute_name == "src";
            const bool handler = attribute_name.size() > 2 && attribute_name.starts_with("on");
            if (!handler && attribute_name != "style")
                continue;
            auto decoded = decoded_value(value);
            if (!decoded)
                return {std::nullopt,
                        "<" + name + " " + attribute_name + "=...> holds a character reference that cannot be hashed"};
            (handler ? code.handlers : code.style_attributes).push_back(std::move(*decoded));
        }
        if (name == "script" || name == "style") {
            const std::size_t end = raw_text_end(text, at, name);
            std::string body = text.substr(at, end - at);
            if (name == "style")
                code.styles.push_back(std::move(body));
            else if (!has_src)
                code.scripts.push_back(std::move(body));
            at = end;
        }
    }
    return {std::move(code), {}};
}

std::string content_security_policy(const inline_code& code)
{
    // Every kind of request is named, so none falls back to default-src: each allows the origin at most.
    // Plugins and a <base> the page never has are refused outright; the origin may frame only itself.
    return "default-src 'none'; " + source_list("script-src", code.scripts, code.handlers) + "; " +
           source_list("style-src", code.styles, code.style_attributes) +
           "; img-src 'self'; font-src 'self'; connect-src 'self'; media-src 'self'; object-src 'none'; "
           "frame-src 'self'; worker-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'self'";
}

} // namespace velunor::tools
