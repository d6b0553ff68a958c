// libFuzzer target for the identity-number library's readers: identity numbers under each region rule, as given
// or compacted, birth dates, ages and region texts; the first byte picks the reader, the rest is its text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "compact.hpp"
#include "dates.hpp"
#include "fuzz_check.hpp"
#include "layout.hpp"
#include "regions.hpp"

using namespace velunor;
using namespace velunor::idnumber;

namespace {

// Whether the bytes are UTF-8: each lead byte followed by as many continuation bytes as it says.
bool is_utf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t extra = c < 0x80                ? 0
                                  : c >= 0xc2 && c < 0xe0 ? 1
                                  : c >= 0xe0 && c < 0xf0 ? 2
                                  : c >= 0xf0 && c < 0xf5 ? 3
                                                          : 9; // 9: no lead byte
        if (extra == 9 || text.size() - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const registry& regions = registry::instance();
    constexpr civil_date as_of{2026, 12, 21};
    switch (data[0] % 4) {
    case 0: {
        const auto rule = static_cast<region_rule>(data[0] / 4 % 3);
        const bool compacted = data[0] / 12 % 2 == 1;
        const check_result r = check_number(text, {as_of, rule, compacted}, regions);
        const std::string plain = compact(text);
        // Bytes that are no UTF-8 may meet to form a character once a dash between them goes: text that is
        // UTF-8 stays so, and compacts once for all.
        if (is_utf8(text))
            fuzz::require(compact(plain) == plain, "a compacted text compacts to itself");
        if (compacted) {
            const check_result same = check_number(plain, {as_of, rule}, regions);
            fuzz::require(same.reasons == r.reasons && same.number_kind == r.number_kind,
                          "a check of the compacted text is that of its compact form");
        }
        if (plain == text && (text.size() == 18 || text.size() == 15))
            fuzz::require(compact(format_number(text)) == text, "a number laid out in groups compacts back to itself");
        if (r.valid()) {
            fuzz::require(r.has_number && r.has_date && r.has_sequence && r.has_code, "a valid number has every field");
            fuzz::require(check_character(r.number.data()) == r.number[17],
                          "a valid number's check character is right");
            fuzz::require(!(r.birth > as_of), "a valid number is not born after the as-of date");
            // Its 18-character form is valid as it stands, with no note.
            const check_result again = check_number(std::string_view(r.number.data(), 18), {as_of, rule}, regions);
            fuzz::require(again.valid() && again.notes == 0, "the 18-character form of a valid number is valid");
        }
        if (r.reasons & reason_length)
            fuzz::require(r.reasons == reason_length, "a number of the wrong length has that one reason");
        for (reason each : all_reasons)
            if (r.reasons & each) {
                fuzz::require(!reason_message(each, text, r, {as_of, rule}).empty(), "every reason has a message");
                // In Chinese too, its template filled with the same slots.
                check_options chinese{as_of, rule};
                chinese.lang = language::chinese;
                fuzz::require(reason_message(each, text, r, chinese) != reason_message(each, text, r, {as_of, rule}),
                              "every reason has a message in Chinese");
            }
        break;
    }
    case 1: {
        const auto range = parse_born(text);
        if (range) {
            fuzz::require(!range.value().empty(), "a --born range holds a day");
            fuzz::require(is_calendar_date(from_day_number(range.value().first)), "a --born range starts on a date");
        }
        break;
    }
    case 2: {
        const auto range = parse_age(text, as_of);
        if (range) {
            fuzz::require(!range.value().empty(), "an --age range holds a day");
            fuzz::require(age_on(from_day_number(range.value().last), as_of) >= 0,
                          "an --age range ends by the as-of date");
        }
        break;
    }
    case 3: {
        const auto filter = regions.resolve(text, static_cast<code_set>(data[0] / 4 % 3));
        if (filter) {
            const auto& codes = filter.value().codes;
            for (std::size_t i = 0; i < codes.size(); ++i) {
                fuzz::require(codes[i].entry != nullptr && codes[i].years != 0, "a region's code has years");
                fuzz::require(i == 0 || codes[i - 1].entry->code < codes[i].entry->code, "a region's codes rise");
            }
        } else {
            fuzz::require(!filter.error().empty(), "a region error says why");
        }
        break;
    }
    }
    return 0;
}
