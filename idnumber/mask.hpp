// Masking identity numbers: keyed, reversible pseudonyms that stay valid and keep the parts the caller chose.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dates.hpp"
#include "kinds.hpp"
#include "regions.hpp"
#include "result.hpp"

namespace velunor::idnumber {

// What a pseudonym keeps of its number, beside its kind, which is always kept. The numbers of one kind that
// share the kept parts are a class, and a number's pseudonym is another number of its class.
enum class keep_place : std::uint8_t { none, province, prefecture, region };
enum class keep_time : std::uint8_t { none, decade, year, month, date };
struct mask_keep {
    keep_place place = keep_place::none;
    keep_time time = keep_time::none;
    bool sex = false;
    bool nationality = false; // a foreigner's nationality: kept by every list but "none"
    friend bool operator==(const mask_keep&, const mask_keep&) = default;
};

// "province,year,sex", "region,date", "none": at most one of region, prefecture, province; at most one of date,
// month, year, decade; and sex; or none alone. Every list but none keeps a foreigner's nationality.
result<mask_keep> parse_keep(std::string_view list);
// The list parse_keep reads back ("province,year,sex"; "none" when nothing is kept); nationality is not named.
std::string keep_list(const mask_keep& keep);

// The key: 256 bits, for AES-256.
using mask_key = std::array<std::uint8_t, 32>;
// A key file's content: 64 hexadecimal digits in either case, then nothing, LF or CR LF. A message never
// shows any of the content.
result<mask_key> parse_mask_key(std::string_view file_content);
// A key file's content for the key: 64 lowercase hexadecimal digits and LF.
std::string mask_key_text(const mask_key& key);

// The editions of the division history that classes are built from, oldest first; the last is the default.
std::vector<std::string_view> mask_editions();

// The SHA-256 (64 hexadecimal digits) of the rows the edition's classes are built from: every code with the last
// year a number carries it, the offices' provinces and the nationalities. A change of the division table that
// alters an edition changes it, and the edition must then be kept as a frozen copy.
result<std::string> mask_edition_digest(std::string_view edition, const registry& regions);

struct mask_options {
    std::string_view tweak;          // the caller's context (a table's or column's name): another pseudonym each
    std::optional<mask_keep> keep;   // none: each kind's default (default_keep)
    std::string_view edition;        // empty: the newest of mask_editions
    bool allow_small_domain = false; // allow classes of fewer than 1,000,000 numbers
    civil_date as_of;                // decides only whether an input is valid, never its pseudonym
};

// What masking did with one input.
enum class mask_outcome : std::uint8_t {
    masked,    // a valid number, as of options.as_of: its pseudonym is valid too
    near_miss, // a text with digits that is no valid number: its digits masked, its fault kept
    passed     // no digit in it: written as it came
};
std::string_view mask_outcome_code(mask_outcome outcome); // "masked", "near_miss", "passed"

// The classes of one kind under a keep: their sizes, and which one is smallest (in words, "province 46, year
// 2024, female"), among the classes of birth dates up to the edition's last day.
struct mask_classes {
    kind number_kind = kind::none;
    mask_keep keep;
    std::uint64_t smallest = 0, largest = 0;
    std::string smallest_class;
};
// Each kind's classes (in the order of all_kinds but foreign_2017, whose digits have no layout) under the
// options' keep and edition, or under each kind's default keep when the options name none.
result<std::vector<mask_classes>> describe_mask_classes(const mask_options& options, const registry& regions);
// The kind's default keep in the edition: province,year,sex (with nationality) where every class of that keeps
// 1,000,000 numbers or more, else the first of a fixed list of smaller keeps whose classes all do.
result<mask_keep> default_keep(kind k, std::string_view edition, const registry& regions);

// One key, tweak, keep and edition, made once and used for any number of inputs; const use is thread-safe,
// and a copy shares the key's state, which is wiped when the last copy goes.
class masker {
public:
    // Refuses an unknown edition (naming the known ones) and, unless options.allow_small_domain, a keep under
    // which some class holds fewer than 1,000,000 numbers, naming the smallest and what it keeps. The key is
    // in no message.
    static result<masker> create(const mask_key& key, const mask_options& options, const registry& regions);

    // The pseudonym of `in` into `out` (replaced), and the original back from a pseudonym: out always has
    // in's size, and unmask(mask(x)) == x byte for byte for every text x.
    mask_outcome mask(std::string_view in, std::string& out) const;
    mask_outcome unmask(std::string_view in, std::string& out) const;
    // The same into a caller's room of in.size() bytes or more, allocating nothing: the hot path.
    mask_outcome mask_to(std::string_view in, char* out) const;
    mask_outcome unmask_to(std::string_view in, char* out) const;

    // The keep used for numbers of the kind, and the edition's name.
    const mask_keep& keep_of(kind k) const;
    std::string_view edition() const;

    struct state; // the key schedule and the classes' tables, defined in mask.cpp

private:
    explicit masker(std::shared_ptr<const state> s) : state_(std::move(s)) {}
    std::shared_ptr<const state> state_;
};

} // namespace velunor::idnumber
