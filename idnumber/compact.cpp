// Numbers made plain byte by byte (the characters compact drops or maps are all three-byte UTF-8 sequences
// but the ASCII ones), and laid out in groups.
#include "compact.hpp"

#include <array>

namespace velunor::idnumber {

namespace {

// What compact makes of the character at `text[i]`: the bytes it takes and the character it becomes (0: none).
struct reading {
    std::size_t bytes;
    char becomes;
};

reading read_at(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const char c = text[i];
    if (c == ' ' || c == '-')
        return {1, 0};
    if (i + 2 >= text.size() || byte(0) < 0xe2)
        return {1, c};
    const unsigned a = byte(0), b = byte(1), z = byte(2);
    if (a == 0xe2 && b == 0x80 && z >= 0x90 && z <= 0x95) // U+2010-2015, the dashes
        return {3, 0};
    if (a == 0xe2 && b == 0x88 && z == 0x92) // U+2212 minus
        return {3, 0};
    if (a == 0xe3 && b == 0x80 && z == 0x80) // U+3000 ideographic space
        return {3, 0};
    if (a == 0xef && b == 0xbc) {
        if (z == 0x8d) // U+FF0D full-width hyphen-minus
            return {3, 0};
        if (z >= 0x90 && z <= 0x99) // U+FF10-FF19 full-width digits
            return {3, static_cast<char>('0' + (z - 0x90))};
        if (z == 0xb8) // U+FF38 Ｘ
            return {3, 'X'};
    }
    if (a == 0xef && b == 0xbd && z == 0x98) // U+FF58 ｘ
        return {3, 'x'};
    return {1, c};
}

bool leads(char c)
{
    return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
}

} // namespace

std::size_t compact_to(std::string_view text, char* out, std::size_t capacity)
{
    std::size_t size = 0;
    for (std::size_t i = 0; i < text.size();) {
        const reading r = read_at(text, i);
        i += r.bytes;
        if (r.becomes == 0)
            continue;
        if (size < capacity)
            out[size] = r.becomes;
        ++size;
    }
    return size;
}

std::string compact(std::string_view text)
{
    std::string out(text.size(), '\0'); // never longer than the text
    out.resize(compact_to(text, out.data(), out.size()));
    return out;
}

std::size_t format_number_to(std::string_view text, char* out, std::size_t capacity)
{
    std::size_t characters = 0;
    for (char c : text)
        characters += leads(c);
    std::array<std::size_t, 2> breaks{}; // a space goes before these characters
    if (characters == 18)
        breaks = {6, 14};
    else if (characters == 15)
        breaks = {6, 12};
    std::size_t size = 0, seen = 0;
    const auto put = [&](char c) {
        if (size < capacity)
            out[size] = c;
        ++size;
    };
    for (char c : text) {
        if (leads(c) && breaks[0] != 0 && (seen == breaks[0] || seen == breaks[1]))
            put(' ');
        seen += leads(c);
        put(c);
    }
    return size;
}

std::string format_number(std::string_view text)
{
    std::string out(text.size() + 2, '\0'); // two spaces at most
    out.resize(format_number_to(text, out.data(), out.size()));
    return out;
}

} // namespace velunor::idnumber
