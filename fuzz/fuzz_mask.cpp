// libFuzzer target for masking: any text comes back byte for byte, keeps its size, and a valid number's
// pseudonym is valid.
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "fuzz_check.hpp"
#include "mask.hpp"

using namespace velunor;
using namespace velunor::idnumber;

namespace {

// Both maskers are built on the first call and live until exit, so later inputs reuse them and the
// returned reference stays valid.
const masker& the_masker(bool small)
{
    static const auto make = [](bool allow) {
        mask_key key{};
        // Fixed key bytes (1, 14, 27, ...) make a failing input fail again on replay; the cast
        // keeps the low eight bits.
        for (std::size_t i = 0; i < key.size(); ++i)
            key[i] = static_cast<std::uint8_t>(i * 13 + 1);
        mask_options options;
        options.as_of = {2026, 12, 21};
        options.tweak = "fuzz";
        if (allow) {
            options.keep = parse_keep("region,date,sex").value();
            options.allow_small_domain = true;
        }
        return masker::create(key, options, registry::instance()).value();
    };
    static const masker plain = make(false), small_classes = make(true);
    return small ? small_classes : plain;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte only picks the masker, so a one-byte input tests the empty text, which must
    // come back as passed.
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const masker& m = the_masker(data[0] % 2 == 1);
    std::string out, back;
    const mask_outcome outcome = m.mask(text, out);
    fuzz::require(out.size() == text.size(), "a pseudonym has its input's size");
    m.unmask(out, back);
    fuzz::require(back == text, "unmask gives back every byte");
    const bool digit = text.find_first_of("0123456789") != std::string_view::npos;
    // Comparing the two booleans checks both directions: a text with even one digit must report
    // some outcome other than passed.
    fuzz::require((outcome == mask_outcome::passed) == !digit, "only a text with no digit passes");
    if (!digit)
        fuzz::require(out == text, "a text with no digit passes unchanged");
    // The date equals the maskers' as_of, so masking and this check judge dates against the same
    // day.
    const check_options as_of{{2026, 12, 21}, region_rule::strict};
    if (outcome == mask_outcome::masked)
        fuzz::require(check_number(out, as_of, registry::instance()).valid(), "a valid number's pseudonym is valid");
    return 0;
}
