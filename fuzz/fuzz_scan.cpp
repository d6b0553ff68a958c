// libFuzzer target for the finder of numbers in text: its hits against a plain loop's reading of the boundary
// rule and check's verdicts, their lines, and the same hits when the text is scanned in two blocks cut anywhere.
// The first byte holds the options and the cut, the rest is the text.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "scan.hpp"

using namespace velunor;
using namespace velunor::idnumber;

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

struct expected_hit {
    std::size_t offset, length;
};

// The boundary rule read plainly: maximal runs of ASCII digits of 18, of 17 and an X or x, of 15 (with fifteen).
std::vector<expected_hit> plain_reading(std::string_view text, const scan_options& options, const registry& regions)
{
    std::vector<expected_hit> out;
    for (std::size_t at = 0; at < text.size();) {
        if (!is_digit(text[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && is_digit(text[end]))
            ++end;
        const std::size_t run = end - at;
        const bool x = run == 17 && end < text.size() && (text[end] == 'X' || text[end] == 'x');
        const std::size_t length = run == 18 || x ? 18 : run == 15 && options.fifteen ? 15 : 0;
        if (length != 0) {
            const check_result r = check_number(text.substr(at, length), options.check, regions);
            if (r.reasons == 0 || (options.near && std::has_single_bit(r.reasons)))
                out.push_back({at, length});
        }
        at = end;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const registry& regions = registry::instance();
    const scan_options options{{{2026, 12, 21}, region_rule::strict}, (data[0] & 1) != 0, (data[0] & 2) != 0};
    std::vector<scan_hit> hits;
    const scan_lines lines = scan_block(text, 0, options, regions, hits);
    const std::vector<expected_hit> expected = plain_reading(text, options, regions);
    fuzz::require(hits.size() == expected.size(), "the finder finds what the plain reading of the rule finds");
    std::size_t breaks = 0, line_start = no_line_start, at = 0;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        fuzz::require(hits[i].offset == expected[i].offset && hits[i].length == expected[i].length,
                      "each hit is where and as long as the plain reading says");
        for (; at < hits[i].offset; ++at)
            if (text[at] == '\n') {
                ++breaks;
                line_start = at + 1;
            }
        fuzz::require(hits[i].line == breaks && hits[i].line_start == line_start, "a hit's line is its line");
    }
    for (; at < text.size(); ++at)
        if (text[at] == '\n') {
            ++breaks;
            line_start = at + 1;
        }
    fuzz::require(lines.breaks == breaks && lines.last_start == line_start, "the block's lines are its lines");

    // Cut where the data's first byte says, and then where every candidate is decided.
    const std::size_t cut = undecided_from(text.substr(0, text.empty() ? 0 : (data[0] >> 2) * text.size() / 63));
    std::vector<scan_hit> parts;
    scan_block(text.substr(0, cut), 0, options, regions, parts);
    const std::size_t context = cut > 0 ? 1 : 0;
    const std::size_t split = parts.size();
    scan_block(text.substr(cut - context), context, options, regions, parts);
    fuzz::require(parts.size() == hits.size(), "a text in two blocks has the hits of the whole");
    for (std::size_t i = 0; i < parts.size(); ++i)
        fuzz::require(parts[i].offset + (i < split ? 0 : cut - context) == hits[i].offset,
                      "a text in two blocks has its hits where the whole has them");
    return 0;
}
