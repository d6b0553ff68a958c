// The origin's Content-Security-Policy: the entry document's inline code found, hashed and written as sources.
#include "page_policy.hpp"

#include <algorithm>
#include <cstdint>

namespace velunor::tools {

namespace {

// ---- SHA-256 (FIPS 180-4) ----

constexpr std::array<std::uint32_t, 64> round_constants{
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::uint32_t rotate_right(std::uint32_t x, int n) noexcept
{
    return (x >> n) | (x << (32 - n));
}

void compress_block(std::array<std::uint32_t, 8>& state, const unsigned char* block) noexcept
{
    std::array<std::uint32_t, 64> w{};
    for (int i = 0; i < 16; ++i)
        w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
               std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = rotate_right(w[i - 15], 7) ^ rotate_right(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = rotate_right(w[i - 2], 17) ^ rotate_right(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    auto [a, b, c, d, e, f, g, h] = state;
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t s1 = rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25);
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + s1 + choice + round_constants[i] + w[i];
        const std::uint32_t s0 = rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = s0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    const std::array<std::uint32_t, 8> added{a, b, c, d, e, f, g, h};
    for (int i = 0; i < 8; ++i)
        state[i] += added[i];
}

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
    std::array<std::uint32_t, 8> state{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const std::size_t whole = bytes.size() / 64 * 64;
    for (std::size_t at = 0; at < whole; at += 64)
        compress_block(state, reinterpret_cast<const unsigned char*>(bytes.data() + at));
    // The tail, a 1 bit, zeros, and the length in bits as 64-bit big-endian: one block or two.
    std::array<unsigned char, 128> tail{};
    const std::size_t rest = bytes.size() - whole;
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(whole), bytes.end(), tail.begin());
    tail[rest] = 0x80;
    const std::size_t tail_size = rest < 56 ? 64 : 128;
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    for (int i = 0; i < 8; ++i)
        tail[tail_size - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    for (std::size_t at = 0; at < tail_size; at += 64)
        compress_block(state, tail.data() + at);
    std::array<unsigned char, 32> digest{};
    for (int i = 0; i < 32; ++i)
        digest[i] = static_cast<unsigned char>(state[i / 4] >> (24 - 8 * (i % 4)));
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
