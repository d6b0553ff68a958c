// Nationalities by code or name, over the generated table.
#include "nationality.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace velunor::idnumber {

namespace {

// The index is built on the first call and kept, so a lookup costs one array access. Slots start
// as null and those without a table row stay null, which is how find_nationality(int) reports an
// unused code. Each numeric in the table must be below 1000, the size of the array.
const std::array<const nationality*, 1000>& by_numeric()
{
    static const std::array<const nationality*, 1000> index = [] {
        std::array<const nationality*, 1000> out{};
        for (std::size_t i = 0; i < table::nationality_count; ++i)
            out[table::nationalities[i].numeric] = &table::nationalities[i];
        return out;
    }();
    return index;
}

// Changes ASCII letters alone, whatever the locale, so the bytes of a UTF-8 Chinese name pass
// through as they are.
char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upper(x) == upper(y); });
}

} // namespace

const nationality* find_nationality(int numeric)
{
    return numeric >= 0 && numeric < 1000 ? by_numeric()[static_cast<std::size_t>(numeric)] : nullptr;
}

const nationality* find_nationality(std::string_view alpha_3)
{
    // Unlike resolve_nationality(), this lookup minds case: "USA" can be found, "usa" gives
    // nullptr.
    if (alpha_3.size() != 3)
        return nullptr;
    for (std::size_t i = 0; i < table::nationality_count; ++i)
        if (alpha_3 == table::nationalities[i].alpha_3)
            return &table::nationalities[i];
    return nullptr;
}

result<const nationality*> resolve_nationality(std::string_view text)
{
    // The limit of three digits keeps std::stoi within range. "36" and "036" both ask for 36,
    // while "0840" goes on to the search by name.
    const bool digits = !text.empty() && text.size() <= 3 && text.find_first_not_of("0123456789") == text.npos;
    if (digits) {
        const nationality* n = find_nationality(std::stoi(std::string(text)));
        // A numeric code without a nationality ends here with its own message and is not tried as
        // a name.
        if (n)
            return n;
        return said([&](language l) { return say(l, "no nationality has the numeric code {code}", {{"code", text}}); });
    }
    for (std::size_t i = 0; i < table::nationality_count; ++i) {
        const nationality& n = table::nationalities[i];
        if (same_ignoring_case(text, n.alpha_3) || same_ignoring_case(text, n.english) || text == n.chinese)
            return &n;
    }
    return said([&](language l) {
        return say(l, "no nationality is coded or named {text}", {{"text", quoted(text)}});
    });
}

} // namespace velunor::idnumber
