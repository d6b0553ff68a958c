// Finding identity numbers in text: the runs of a number's shape by the boundary rule, and check's verdict of each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "check.hpp"

namespace velunor::idnumber {

// The boundary rule. A candidate is a run of ASCII digits that no ASCII digit touches on either side, of 18
// digits, or of 17 digits followed by X or x (with `fifteen`, of 15 digits too). Every other byte bounds a
// number: CJK text, punctuation, full-width digits and signs, bytes that are no UTF-8, and ASCII letters on
// both sides, so that a label or a word glued to a number does not hide it: `ID11010519491231002X`,
// `11010519491231002Xabc` and `身份证号11010519491231002X。` each hold one. Digits alone join a run: a
// nineteen-digit bank card number holds no candidate, nor does any run longer than 18 digits, and the
// 17 digits after its first are no candidate either. The one letter a number takes is X or x as its
// eighteenth character, after 17 digits; whatever follows that X bounds it (`...002X7` holds one).
struct scan_options {
    check_options check;  // the verdict: as of a date, the strict region rule unless said otherwise
    bool fifteen = false; // runs of 15 digits (the 1989 layout) are candidates too
    bool near = false;    // also the candidates check rejects for exactly one reason, the typos of real numbers
};

// No line break of the block comes before the hit: its line began in an earlier block.
inline constexpr std::size_t no_line_start = ~std::size_t{0};

// A number found: where it is in the block, its line there, and check's verdict (valid, or one reason).
struct scan_hit {
    std::size_t offset = 0;     // of its first byte in the block's text
    std::size_t line = 0;       // line breaks (LF) of the block before it, from the block's first byte scanned
    std::size_t line_start = 0; // offset just after the last of those, or no_line_start when there is none
    std::uint8_t length = 0;    // 18 or 15
    check_result result;        // reasons 0 (valid) or one reason (a near miss, with options.near)

    bool valid() const { return result.reasons == 0; }
};

// What a block holds beside its hits: its line breaks, and where the last line began.
struct scan_lines {
    std::size_t breaks = 0;
    std::size_t last_start = no_line_start; // just after its last line break, or no_line_start for none
};

// Scans text[first, size): each candidate that begins there and that the options report (valid, and with
// options.near the near misses) appended to `hits` in order. text[first - 1], when first > 0, is the byte
// before the block, read only to know whether a run goes on from it. The block's end is taken as the end of
// the text: a caller that reads on cuts a block at undecided_from() and scans the rest with the next one.
// No allocation but the hits'.
scan_lines scan_block(std::string_view text, std::size_t first, const scan_options& options, const registry& regions,
                      std::vector<scan_hit>& hits);

// Where a block read so far must end for every candidate in it to be decided whatever bytes come after: the
// start of a run of at most 18 digits at its end (more digits could make or unmake a candidate), else its size.
// A longer run at the end is decided (no candidate), and its last digit is context enough for the next block.
std::size_t undecided_from(std::string_view text);

} // namespace velunor::idnumber
