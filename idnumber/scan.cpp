// Finding identity numbers in text: 64 bytes at a time as bit masks of digits and line breaks, so that text
// with no run of 15 digits costs a few instructions a byte and nothing else is looked at.
#include "scan.hpp"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velunor::idnumber {

namespace {

constexpr std::size_t chunk = 64;

bool is_digit(char c)
{
    return static_cast<unsigned char>(c - '0') <= 9;
}

struct masks {
    std::uint64_t digits = 0, breaks = 0; // bit i: byte i of the chunk
};

masks masks_of(const char* p)
{
    masks m;
#if defined(__SSE2__)
    const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9), newline = _mm_set1_epi8('\n');
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const __m128i value = _mm_sub_epi8(v, zero);
        const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(value, nine), value);
        m.digits |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(digit))} << (16 * i);
        m.breaks |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, newline)))}
                    << (16 * i);
    }
#else
    for (std::size_t i = 0; i < chunk; ++i) {
        m.digits |= std::uint64_t{is_digit(p[i])} << i;
        m.breaks |= std::uint64_t{p[i] == '\n'} << i;
    }
#endif
    return m;
}

// The chunk at `at`, its bytes past the text's end read as none (no digit, no line break).
masks masks_at(std::string_view text, std::size_t at)
{
    if (at + chunk <= text.size())
        return masks_of(text.data() + at);
    if (at >= text.size())
        return {};
    char padded[chunk] = {};
    std::memcpy(padded, text.data() + at, text.size() - at);
    return masks_of(padded);
}

// Bits of (high:low) shifted right by k (0 < k < 64), the low word.
std::uint64_t shifted(std::uint64_t low, std::uint64_t high, int k)
{
    return (low >> k) | (high << (64 - k));
}

// Bit i set where the 15 bytes from i are all digits, the next chunk's digits read for the bits near the top.
std::uint64_t fifteen_from(std::uint64_t low, std::uint64_t high)
{
    const std::uint64_t two = low & shifted(low, high, 1), two_high = high & (high >> 1);
    const std::uint64_t four = two & shifted(two, two_high, 2), four_high = two_high & (two_high >> 2);
    const std::uint64_t eight = four & shifted(four, four_high, 4), eight_high = four_high & (four_high >> 4);
    return eight & shifted(eight, eight_high, 7); // bytes i..i+7 and i+7..i+14
}

// The candidate that begins at `at` (a run's first digit with 15 more after it), its length, or 0 for none.
std::size_t candidate_at(std::string_view text, std::size_t at, bool fifteen)
{
    std::size_t end = at;
    const std::size_t stop = std::min(text.size(), at + 19); // 19 digits are too many whatever follows
    while (end < stop && is_digit(text[end]))
        ++end;
    const std::size_t run = end - at;
    if (run == 18)
        return 18;
    if (run == 17 && end < text.size() && (text[end] == 'X' || text[end] == 'x'))
        return 18;
    return run == 15 && fifteen ? 15 : 0;
}

} // namespace

scan_lines scan_block(std::string_view text, std::size_t first, const scan_options& options, const registry& regions,
                      std::vector<scan_hit>& hits)
{
    scan_lines lines;
    std::uint64_t carry = first > 0 && first <= text.size() && is_digit(text[first - 1]) ? 1 : 0;
    masks now = masks_at(text, first);
    for (std::size_t at = first; at < text.size(); at += chunk) {
        const masks next = masks_at(text, at + chunk);
        const std::uint64_t starts = now.digits & ~((now.digits << 1) | carry);
        carry = now.digits >> 63;
        for (std::uint64_t found = starts ? starts & fifteen_from(now.digits, next.digits) : 0; found != 0;
             found &= found - 1) {
            const int bit = std::countr_zero(found);
            const std::size_t offset = at + static_cast<std::size_t>(bit);
            const std::size_t length = candidate_at(text, offset, options.fifteen);
            if (length == 0)
                continue;
            const check_result r = check_number(text.substr(offset, length), options.check, regions);
            if (!(r.reasons == 0 || (options.near && std::has_single_bit(r.reasons))))
                continue;
            scan_hit& hit = hits.emplace_back();
            hit.offset = offset;
            hit.length = static_cast<std::uint8_t>(length);
            hit.result = r;
            const std::uint64_t before = now.breaks & ((std::uint64_t{1} << bit) - 1);
            hit.line = lines.breaks + static_cast<std::size_t>(std::popcount(before));
            hit.line_start =
                before != 0 ? at + static_cast<std::size_t>(64 - std::countl_zero(before)) : lines.last_start;
        }
        if (now.breaks != 0) {
            lines.breaks += static_cast<std::size_t>(std::popcount(now.breaks));
            lines.last_start = at + static_cast<std::size_t>(64 - std::countl_zero(now.breaks));
        }
        now = next;
    }
    return lines;
}

std::size_t undecided_from(std::string_view text)
{
    std::size_t run = 0;
    while (run < text.size() && run <= 18 && is_digit(text[text.size() - 1 - run]))
        ++run;
    return run <= 18 ? text.size() - run : text.size();
}

} // namespace velunor::idnumber
