// Masking identity numbers: the words of a keep and a key, the classes, and the masker.
#include "mask.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <span>

#include "check.hpp"
#include "ff1.hpp"
#include "layout.hpp"
#include "nationality.hpp"

#include <mbedtls/sha256.h>

namespace velunor::idnumber {

namespace {

constexpr std::string_view place_words[] = {"", "province", "prefecture", "region"};
constexpr std::string_view time_words[] = {"", "decade", "year", "month", "date"};

template <class T, std::size_t N>
std::optional<T> word_index(const std::string_view (&words)[N], std::string_view word)
{
    for (std::size_t i = 1; i < N; ++i)
        if (words[i] == word)
            return static_cast<T>(i);
    return std::nullopt;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

result<mask_keep> parse_keep(std::string_view list)
{
    if (list == "none")
        return mask_keep{};
    mask_keep keep;
    keep.nationality = true;
    bool any = false;
    for (;;) {
        const std::size_t comma = std::min(list.find(','), list.size());
        const std::string_view word = list.substr(0, comma);
        if (const auto place = word_index<keep_place>(place_words, word)) {
            if (keep.place != keep_place::none)
                return said([&](language l) {
                    return say(l, "at most one of region, prefecture, province: {word}", {{"word", quoted(word)}});
                });
            keep.place = *place;
        } else if (const auto time = word_index<keep_time>(time_words, word)) {
            if (keep.time != keep_time::none)
                return said([&](language l) {
                    return say(l, "at most one of date, month, year, decade: {word}", {{"word", quoted(word)}});
                });
            keep.time = *time;
        } else if (word == "sex") {
            if (keep.sex)
                return said([](language l) { return say(l, "sex is named twice"); });
            keep.sex = true;
        } else if (word == "none") {
            return said([](language l) { return say(l, "none is named alone"); });
        } else {
            return said([&](language l) {
                return say(l,
                           "nothing to keep is named {word} (region, prefecture, province, date, month, year, decade, "
                           "sex, none)",
                           {{"word", quoted(word)}});
            });
        }
        any = true;
        if (comma == list.size())
            break;
        list.remove_prefix(comma + 1);
    }
    if (!any)
        return said([](language l) { return say(l, "an empty keep"); });
    return keep;
}

std::string keep_list(const mask_keep& keep)
{
    std::string out;
    const auto add = [&](std::string_view word) {
        if (!out.empty())
            out += ',';
        out += word;
    };
    if (keep.place != keep_place::none)
        add(place_words[static_cast<std::size_t>(keep.place)]);
    if (keep.time != keep_time::none)
        add(time_words[static_cast<std::size_t>(keep.time)]);
    if (keep.sex)
        add("sex");
    return out.empty() ? "none" : out;
}

result<mask_key> parse_mask_key(std::string_view file_content)
{
    std::string_view digits = file_content;
    if (digits.ends_with("\r\n"))
        digits.remove_suffix(2);
    else if (digits.ends_with('\n'))
        digits.remove_suffix(1);
    // The content is a secret: the message says what is wrong with it, never what it holds.
    if (digits.size() != 64)
        return said([&](language l) {
            return say(l,
                       "a key file holds 64 hexadecimal digits and at most a line break; this one holds {size} bytes",
                       {{"size", std::to_string(file_content.size())}});
        });
    mask_key key{};
    for (std::size_t i = 0; i < 32; ++i) {
        const int high = hex_value(digits[2 * i]), low = hex_value(digits[2 * i + 1]);
        if (high < 0 || low < 0) {
            key.fill(0);
            return said([](language l) {
                return say(l, "a key file holds 64 hexadecimal digits and at most a line break; this one has another "
                              "character");
            });
        }
        key[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return key;
}

std::string mask_key_text(const mask_key& key)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(65);
    for (std::uint8_t b : key) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    out += '\n';
    return out;
}

std::string_view mask_outcome_code(mask_outcome outcome)
{
    switch (outcome) {
    case mask_outcome::masked:
        return "masked";
    case mask_outcome::near_miss:
        return "near_miss";
    case mask_outcome::passed:
        return "passed";
    }
    return "";
}

namespace {

// ---- Editions: the division history as a release shipped it, up to a last year ----

struct edition_info {
    std::string_view name;
    int last_year;
};
constexpr edition_info editions[] = {{"2024", 2024}};

std::string known_editions()
{
    std::string out;
    for (const edition_info& e : editions)
        out.append(out.empty() ? "" : ", ").append(e.name);
    return out;
}

result<edition_info> find_edition(std::string_view name)
{
    if (name.empty())
        return editions[std::size(editions) - 1];
    for (const edition_info& e : editions)
        if (e.name == name)
            return e;
    return said([&](language l) {
        return say(l, "no edition is named {name} (known: {known})",
                   {{"name", quoted(name)}, {"known", known_editions()}});
    });
}

constexpr int first_birth_year = 1900; // earliest_birth's
constexpr int year_slots = 126;        // 1900 to 2025: the history's years and one after, for the clamp

bool is_permit(kind k)
{
    return k == kind::permit_hk || k == kind::permit_mo || k == kind::permit_tw;
}
bool is_fifteen(kind k)
{
    return k == kind::resident_15;
}

// What the kind's place and nationality keeps mean: a permit's place is its kind's; a foreigner's only place is
// the province of the office that took the application.
mask_keep normalised(kind k, mask_keep keep)
{
    if (is_permit(k))
        keep.place = keep_place::none;
    if (k == kind::foreign_2023 && keep.place != keep_place::none)
        keep.place = keep_place::province;
    if (k != kind::foreign_2023)
        keep.nationality = false;
    return keep;
}

// ---- The codes a kind's numbers carry in their first six characters, grouped by the kept place ----

// A group of codes that share the kept place (and a foreigner's kept nationality), ordered by the last year each
// is carried (latest first) and then by code, so that the codes a birth year allows are always the first ones.
struct code_group {
    std::uint32_t key = 0;
    std::vector<std::uint32_t> codes;
    std::uint32_t years = 0; // its year_table in the universe's
};

// How many of a group's codes each birth year allows. Groups of the same counts share one table: a foreigner's
// groups (one code each, carried always) all do, and a region's (one code) have a table per last year.
struct year_table {
    std::array<std::uint32_t, year_slots> eligible{};   // by birth year from 1900: codes carried in it or later
    std::array<std::uint64_t, year_slots + 1> before{}; // sum of eligible * days of the years before
};

struct code_place {
    std::uint32_t group = 0, position = 0;
};

struct universe {
    std::vector<code_group> groups;
    std::vector<year_table> years;
    std::vector<std::uint32_t> all;     // every code, rising: a near miss's codes
    std::vector<std::int32_t> by_entry; // a resident code's place: index into places, -1 for none
    std::vector<code_place> places;
    std::vector<std::int32_t> by_foreign;             // 9PPNNN - 900000 -> index into places
    int first_year = first_birth_year, last_year = 0; // birth years a number of the kind carries
};

int days_in_year(int year)
{
    return is_leap_year(year) ? 366 : 365;
}

std::uint32_t group_key(kind k, const mask_keep& keep, std::uint32_t code)
{
    if (k == kind::foreign_2023) {
        const std::uint32_t province = keep.place != keep_place::none ? code / 1000 % 100 : 0;
        const std::uint32_t nation = keep.nationality ? code % 1000 : 0;
        return province * 1000 + nation;
    }
    switch (keep.place) {
    case keep_place::province:
        return code / 10000;
    case keep_place::prefecture:
        return code / 100;
    case keep_place::region:
        return code;
    case keep_place::none:
        break;
    }
    return 0;
}

// The office provinces a foreigner's number of 2023 may name, as check reads them.
std::vector<std::uint32_t> office_provinces(const registry& regions)
{
    std::vector<std::uint32_t> out;
    for (std::uint32_t p = 11; p <= 65; ++p)
        if (regions.find(p * 10000))
            out.push_back(p);
    return out;
}

std::vector<std::uint32_t> foreign_nations()
{
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < table::nationality_count; ++i)
        if (table::nationalities[i].numeric != china_numeric)
            out.push_back(table::nationalities[i].numeric);
    std::sort(out.begin(), out.end());
    return out;
}

bool resident_code(std::uint32_t code)
{
    return code / 100000 >= 1 && code / 100000 <= 8 && code != unissued_province && permit_of(code) == kind::none;
}

universe build_universe(kind k, const mask_keep& keep, const edition_info& edition, const registry& regions)
{
    universe u;
    u.last_year = is_fifteen(k) ? 1999 : edition.last_year;
    // Each code with the last year a number carries it (or ever, for a fixed one).
    std::vector<std::pair<std::uint32_t, int>> codes;
    constexpr int always = 9999;
    if (k == kind::resident || k == kind::resident_15) {
        const std::uint64_t within = regions.year_bits(regions.first_year(), edition.last_year);
        for (std::size_t i = 0; i < table::code_count; ++i) {
            const table::code_entry& entry = table::codes[i];
            const int last = regions.last_finest_year(entry, edition.last_year, within);
            if (last != 0 && resident_code(entry.code))
                codes.emplace_back(entry.code, last);
        }
    } else if (is_permit(k)) {
        codes.emplace_back(place_of(k).code, always);
    } else {
        for (std::uint32_t p : office_provinces(regions))
            for (std::uint32_t n : foreign_nations())
                codes.emplace_back(900000 + p * 1000 + n, always);
    }
    for (const auto& [code, last] : codes)
        u.all.push_back(code);
    std::sort(u.all.begin(), u.all.end());
    std::sort(codes.begin(), codes.end(), [&](const auto& a, const auto& b) {
        const std::uint32_t ka = group_key(k, keep, a.first), kb = group_key(k, keep, b.first);
        return ka != kb ? ka < kb : a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    u.by_entry.assign(table::code_count, -1);
    if (k == kind::foreign_2023)
        u.by_foreign.assign(100000, -1);
    std::map<std::array<std::uint32_t, year_slots>, std::uint32_t> tables; // each table's index by its counts
    for (std::size_t i = 0; i < codes.size();) {
        code_group g;
        g.key = group_key(k, keep, codes[i].first);
        std::vector<int> lasts;
        for (; i < codes.size() && group_key(k, keep, codes[i].first) == g.key; ++i) {
            const std::uint32_t code = codes[i].first;
            const std::int32_t place = static_cast<std::int32_t>(u.places.size());
            u.places.push_back(
                {static_cast<std::uint32_t>(u.groups.size()), static_cast<std::uint32_t>(g.codes.size())});
            if (k == kind::foreign_2023)
                u.by_foreign[code - 900000] = place;
            else if (const table::code_entry* entry = regions.find(code))
                u.by_entry[static_cast<std::size_t>(entry - table::codes)] = place;
            g.codes.push_back(code);
            lasts.push_back(codes[i].second);
        }
        year_table t;
        for (int slot = 0; slot < year_slots; ++slot) {
            // Years before the history count as its first, years after the edition as its last.
            const int year = std::clamp(first_birth_year + slot, regions.first_year(), edition.last_year);
            t.eligible[static_cast<std::size_t>(slot)] = static_cast<std::uint32_t>(
                std::count_if(lasts.begin(), lasts.end(), [&](int last) { return last >= year; }));
            t.before[static_cast<std::size_t>(slot) + 1] =
                t.before[static_cast<std::size_t>(slot)] +
                std::uint64_t{t.eligible[static_cast<std::size_t>(slot)]} *
                    static_cast<std::uint64_t>(days_in_year(first_birth_year + slot));
        }
        const auto [at, added] = tables.try_emplace(t.eligible, static_cast<std::uint32_t>(u.years.size()));
        if (added)
            u.years.push_back(t);
        g.years = at->second;
        u.groups.push_back(std::move(g));
    }
    return u;
}

// ---- A class: the numbers of one group, birth dates and sexes ----

struct class_span {
    std::uint32_t group = 0;
    std::int64_t first_day = 0, last_day = 0; // within one year, or whole years
    int first_year = 0, last_year = 0;
    bool whole_years = true;
    int sex = -1; // the kept parity (1 male, 0 female), -1 for both
    bool after_edition = false;
};

std::uint64_t sequences(const class_span& c)
{
    return c.sex < 0 ? 1000 : 500;
}

std::uint64_t class_size(const universe& u, const class_span& c)
{
    const code_group& g = u.groups[c.group];
    const year_table& t = u.years[g.years];
    if (c.whole_years)
        return (t.before[static_cast<std::size_t>(c.last_year - first_birth_year + 1)] -
                t.before[static_cast<std::size_t>(c.first_year - first_birth_year)]) *
               sequences(c);
    const int slot = std::min(c.first_year, first_birth_year + year_slots - 1) - first_birth_year;
    return std::uint64_t{t.eligible[static_cast<std::size_t>(slot)]} *
           static_cast<std::uint64_t>(c.last_day - c.first_day + 1) * sequences(c);
}

// The span of the class under the keep of a number born on `birth` in a group.
class_span span_of(const universe& u, const mask_keep& keep, std::uint32_t group, const civil_date& birth, int sequence,
                   const edition_info& edition)
{
    class_span c;
    c.group = group;
    c.sex = keep.sex ? sequence % 2 : -1;
    const auto whole = [&](int from, int to) {
        c.whole_years = true;
        c.first_year = std::max(from, u.first_year);
        c.last_year = std::min(to, u.last_year);
    };
    const auto days = [&](const civil_date& from, const civil_date& to) {
        c.whole_years = false;
        c.first_year = c.last_year = from.year;
        c.first_day = day_number(from);
        c.last_day = day_number(to);
    };
    if (birth.year > edition.last_year) {
        // Born after the edition's last day: the class keeps the whole date, so that no pseudonym is born
        // after the day of masking.
        c.after_edition = true;
        days(birth, birth);
        return c;
    }
    switch (keep.time) {
    case keep_time::none:
        whole(u.first_year, u.last_year);
        break;
    case keep_time::decade:
        whole(birth.year / 10 * 10, birth.year / 10 * 10 + 9);
        break;
    case keep_time::year:
        whole(birth.year, birth.year);
        break;
    case keep_time::month:
        days({birth.year, birth.month, 1}, {birth.year, birth.month, days_in_month(birth.year, birth.month)});
        break;
    case keep_time::date:
        days(birth, birth);
        break;
    }
    return c;
}

struct member {
    std::uint32_t code;
    civil_date birth;
    int sequence;
};

std::uint64_t rank_of(const universe& u, const class_span& c, std::uint32_t position, const civil_date& birth,
                      int sequence)
{
    const code_group& g = u.groups[c.group];
    const year_table& t = u.years[g.years];
    const std::uint64_t seq =
        c.sex < 0 ? static_cast<std::uint64_t>(sequence) : static_cast<std::uint64_t>(sequence / 2);
    std::uint64_t at;
    if (c.whole_years) {
        const std::size_t slot = static_cast<std::size_t>(birth.year - first_birth_year);
        const std::int64_t day_of_year = day_number(birth) - day_number({birth.year, 1, 1});
        at = t.before[slot] - t.before[static_cast<std::size_t>(c.first_year - first_birth_year)] +
             std::uint64_t{position} * static_cast<std::uint64_t>(days_in_year(birth.year)) +
             static_cast<std::uint64_t>(day_of_year);
    } else {
        at = std::uint64_t{position} * static_cast<std::uint64_t>(c.last_day - c.first_day + 1) +
             static_cast<std::uint64_t>(day_number(birth) - c.first_day);
    }
    return at * sequences(c) + seq;
}

member unrank(const universe& u, const class_span& c, std::uint64_t rank)
{
    const code_group& g = u.groups[c.group];
    const year_table& t = u.years[g.years];
    const std::uint64_t per = sequences(c);
    const std::uint64_t seq = rank % per;
    std::uint64_t at = rank / per;
    member m;
    m.sequence = c.sex < 0 ? static_cast<int>(seq) : static_cast<int>(seq * 2 + static_cast<std::uint64_t>(c.sex));
    if (c.whole_years) {
        const std::size_t low = static_cast<std::size_t>(c.first_year - first_birth_year);
        const std::size_t high = static_cast<std::size_t>(c.last_year - first_birth_year + 1);
        const std::uint64_t target = t.before[low] + at;
        // The year whose block holds the rank: the last slot whose start is at or below it.
        const auto it = std::upper_bound(t.before.begin() + static_cast<std::ptrdiff_t>(low),
                                         t.before.begin() + static_cast<std::ptrdiff_t>(high), target);
        const std::size_t slot = static_cast<std::size_t>(it - t.before.begin()) - 1;
        const int year = first_birth_year + static_cast<int>(slot);
        const std::uint64_t within = target - t.before[slot];
        const std::uint64_t days = static_cast<std::uint64_t>(days_in_year(year));
        m.code = g.codes[static_cast<std::size_t>(within / days)];
        m.birth = from_day_number(day_number({year, 1, 1}) + static_cast<std::int64_t>(within % days));
    } else {
        const std::uint64_t days = static_cast<std::uint64_t>(c.last_day - c.first_day + 1);
        m.code = g.codes[static_cast<std::size_t>(at / days)];
        m.birth = from_day_number(c.first_day + static_cast<std::int64_t>(at % days));
    }
    return m;
}

// ---- FF1's radix and length for a domain, and its tweak ----

// The smallest length n >= 2 whose radix ceil(size^(1/n)) is at most 65536, and that radix: radix^n is just
// above the size, so cycle walking takes few steps even for a small class.
std::pair<std::uint32_t, std::size_t> radix_for(std::uint64_t size)
{
    for (std::size_t n = 2;; ++n) {
        // Whether r^n reaches the size, by exact products.
        const auto reaches = [&](std::uint64_t r) {
            std::uint64_t p = 1;
            for (std::size_t i = 0; i < n; ++i)
                if (__builtin_mul_overflow(p, r, &p))
                    return true;
            return p >= size;
        };
        if (!reaches(65536))
            continue;
        // A floating-point root is only a first guess; the exact products settle the least radix.
        std::uint64_t r = static_cast<std::uint64_t>(std::pow(static_cast<double>(size), 1.0 / static_cast<double>(n)));
        r = std::clamp<std::uint64_t>(r, 2, 65536);
        while (r > 2 && reaches(r - 1))
            --r;
        while (!reaches(r))
            ++r;
        return {static_cast<std::uint32_t>(r), n};
    }
}

// What a permutation is of: a class's ranks, or one field of a near miss.
enum class role : std::uint8_t {
    rank = 0,
    near_code = 1,
    near_date = 2,
    near_sequence = 3,
    near_office = 4,
    near_nation = 5,
    digits = 6
};

// The tweak of mask format 1: fixed-width fields, then the caller's tweak after its length. All big-endian.
struct tweak_fields {
    std::uint16_t edition_year = 0;
    kind number_kind = kind::none;
    std::uint8_t keep_bits = 0;
    std::uint8_t form = 0; // 0 a class by the keep, 1 a class born after the edition, else a near miss's status
    std::uint32_t group = 0;
    std::uint16_t year = 0;
    std::uint8_t month = 0, day = 0;
    std::uint8_t sex = 0; // 0 not kept, 1 female, 2 male
    role of = role::rank;
};
constexpr std::size_t tweak_head = 20;

} // namespace

struct masker::state {
    mask_key key{};
    std::optional<ff1_key> cipher;
    edition_info edition{};
    std::string tweak; // the caller's
    civil_date as_of;
    std::array<mask_keep, 8> keeps{};
    std::array<std::shared_ptr<const universe>, 8> universes;
    const registry* regions = nullptr;
    std::vector<std::uint32_t> offices, nations;

    ~state()
    {
        volatile std::uint8_t* bytes = key.data();
        for (std::size_t i = 0; i < key.size(); ++i)
            bytes[i] = 0;
    }

    // The tweak's bytes into `out`, of tweak_head + the caller's tweak's size.
    void tweak_bytes(const tweak_fields& f, std::span<std::uint8_t> out) const
    {
        std::uint8_t* t = out.data();
        t[0] = 1; // the format
        t[1] = static_cast<std::uint8_t>(f.edition_year >> 8);
        t[2] = static_cast<std::uint8_t>(f.edition_year);
        t[3] = static_cast<std::uint8_t>(f.number_kind);
        t[4] = f.keep_bits;
        t[5] = f.form;
        for (int i = 0; i < 4; ++i)
            t[6 + i] = static_cast<std::uint8_t>(f.group >> (24 - 8 * i));
        t[10] = static_cast<std::uint8_t>(f.year >> 8);
        t[11] = static_cast<std::uint8_t>(f.year);
        t[12] = f.month;
        t[13] = f.day;
        t[14] = f.sex;
        t[15] = static_cast<std::uint8_t>(f.of);
        const std::size_t size = tweak.size();
        for (int i = 0; i < 4; ++i)
            t[16 + i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
        std::copy(tweak.begin(), tweak.end(), t + tweak_head);
    }

    // A permutation of [0, size) for the tweak: FF1 over the radix and length radix_for gives, cycle-walked
    // until the value is in the domain and `accept` takes it.
    template <class Accept>
    std::uint64_t permute(std::uint64_t value, std::uint64_t size, const tweak_fields& f, bool forward,
                          Accept&& accept) const
    {
        if (size <= 1)
            return value;
        const auto [radix, length] = radix_for(size);
        // The tweak on the stack when the caller's is short (no thread_local: its TLS would tie the C
        // interface's shared library to the dynamic linker's).
        std::array<std::uint8_t, 256> room;
        std::vector<std::uint8_t> large;
        const std::span<std::uint8_t> bytes =
            tweak_head + tweak.size() <= room.size()
                ? std::span<std::uint8_t>(room.data(), tweak_head + tweak.size())
                : std::span<std::uint8_t>((large.resize(tweak_head + tweak.size()), large));
        tweak_bytes(f, bytes);
        const std::optional<ff1_small> ff = ff1_small::make(*cipher, radix, length, bytes);
        do
            value = forward ? ff->encrypt(value) : ff->decrypt(value);
        while (value >= size || !accept(value));
        return value;
    }
    std::uint64_t permute(std::uint64_t value, std::uint64_t size, const tweak_fields& f, bool forward) const
    {
        return permute(value, size, f, forward, [](std::uint64_t) { return true; });
    }

    mask_outcome run(std::string_view in, char* out, bool forward) const;
    bool through_class(std::string_view in, char* out, bool forward, const check_result& structure) const;
    void through_near_miss(std::string_view in, char* out, bool forward, const check_result& structure) const;
    void through_digits(std::string_view in, char* out, bool forward, const check_result& structure) const;
};

namespace {

std::uint8_t keep_bits(const mask_keep& keep)
{
    return static_cast<std::uint8_t>(static_cast<unsigned>(keep.place) | static_cast<unsigned>(keep.time) << 2 |
                                     unsigned{keep.sex} << 5 | unsigned{keep.nationality} << 6);
}

// The structure of a text: check's reading with no as-of date to fall after (its last writable day).
check_result structure_of(std::string_view in, const registry& regions)
{
    return check_number(in, {last_writable_date, region_rule::strict}, regions);
}

int check_index(char c)
{
    for (int i = 0; i < 11; ++i)
        if (check_characters[static_cast<std::size_t>(i)] == (c == 'x' ? 'X' : c))
            return i;
    return -1;
}

// The six code digits, the birth date and the sequence of a number in the 18- or 15-character layout.
struct fields {
    std::uint32_t code;
    civil_date birth;
    int sequence;
};

std::uint32_t digits_value(std::string_view in, std::size_t from, std::size_t count)
{
    std::uint32_t v = 0;
    for (std::size_t i = from; i < from + count; ++i)
        v = v * 10 + static_cast<std::uint32_t>(in[i] - '0');
    return v;
}

void write_number(char* out, bool fifteen, std::uint32_t code, const civil_date& birth, int sequence)
{
    put_digits(out, code, 6);
    if (fifteen) {
        put_digits(out + 6, static_cast<std::uint32_t>(birth.year % 100), 2);
        put_digits(out + 8, static_cast<std::uint32_t>(birth.month), 2);
        put_digits(out + 10, static_cast<std::uint32_t>(birth.day), 2);
        put_digits(out + 12, static_cast<std::uint32_t>(sequence), 3);
        return;
    }
    put_digits(out + 6, static_cast<std::uint32_t>(birth.year), 4);
    put_digits(out + 10, static_cast<std::uint32_t>(birth.month), 2);
    put_digits(out + 12, static_cast<std::uint32_t>(birth.day), 2);
    put_digits(out + 14, static_cast<std::uint32_t>(sequence), 3);
}

// The check character of the body at `out` moved by `offset` places among the eleven (0: the right one).
char moved_check(const char* body, int offset)
{
    const char right = check_character(body);
    return check_characters[static_cast<std::size_t>((check_index(right) + offset) % 11)];
}

} // namespace

// A number of a class (valid, or with only a wrong check character): its rank permuted within the class.
bool masker::state::through_class(std::string_view in, char* out, bool forward, const check_result& s) const
{
    const kind k = s.number_kind;
    const universe& u = *universes[static_cast<std::size_t>(k)];
    const bool fifteen = is_fifteen(k);
    std::int32_t place = -1;
    if (k == kind::foreign_2023)
        place = u.by_foreign[s.code - 900000];
    else if (is_permit(k))
        place = 0;
    else if (const table::code_entry* entry = regions->find(s.code))
        place = u.by_entry[static_cast<std::size_t>(entry - table::codes)];
    if (place < 0)
        return false;
    const code_place where = u.places[static_cast<std::size_t>(place)];
    const mask_keep& keep = keeps[static_cast<std::size_t>(k)];
    const class_span c = span_of(u, keep, where.group, s.birth, s.sequence, edition);
    const std::uint64_t size = class_size(u, c);
    const std::uint64_t rank = rank_of(u, c, where.position, s.birth, s.sequence);
    if (rank >= size)
        return false;
    // A wrong check character stays as far from the right one; a lowercase x stays a lowercase x, so the walk
    // takes only members whose (moved) check character is X.
    const char last = fifteen ? 0 : in[17];
    const int offset = fifteen ? 0 : (check_index(last) - check_index(s.right_check) + 11) % 11;
    const bool lower_x = last == 'x';
    tweak_fields f;
    f.edition_year = static_cast<std::uint16_t>(edition.last_year);
    f.number_kind = k;
    f.keep_bits = keep_bits(keep);
    f.form = c.after_edition ? 1 : 0;
    f.group = u.groups[c.group].key;
    if (c.after_edition || keep.time == keep_time::date) {
        f.year = static_cast<std::uint16_t>(s.birth.year);
        f.month = static_cast<std::uint8_t>(s.birth.month);
        f.day = static_cast<std::uint8_t>(s.birth.day);
    } else if (keep.time == keep_time::month) {
        f.year = static_cast<std::uint16_t>(s.birth.year);
        f.month = static_cast<std::uint8_t>(s.birth.month);
    } else if (keep.time != keep_time::none) {
        f.year = static_cast<std::uint16_t>(c.first_year);
    }
    f.sex = static_cast<std::uint8_t>(c.sex + 1);
    char body[18];
    const auto accept = [&](std::uint64_t value) {
        if (!lower_x)
            return true;
        const member m = unrank(u, c, value);
        write_number(body, false, m.code, m.birth, m.sequence);
        return moved_check(body, offset) == 'X';
    };
    const member m = unrank(u, c, permute(rank, size, f, forward, accept));
    write_number(out, fifteen, m.code, m.birth, m.sequence);
    if (!fifteen) {
        const char check = moved_check(out, offset);
        out[17] = lower_x ? 'x' : check;
    }
    return true;
}

namespace {

constexpr std::uint64_t powers_of_ten[] = {1,
                                           10,
                                           100,
                                           1000,
                                           10000,
                                           100000,
                                           1000000,
                                           10000000,
                                           100000000,
                                           1000000000,
                                           10000000000,
                                           100000000000,
                                           1000000000000,
                                           10000000000000,
                                           100000000000000,
                                           1000000000000000,
                                           10000000000000000,
                                           100000000000000000,
                                           1000000000000000000};

bool in_list(const std::vector<std::uint32_t>& sorted, std::uint32_t value)
{
    return std::binary_search(sorted.begin(), sorted.end(), value);
}

std::uint32_t index_in(const std::vector<std::uint32_t>& sorted, std::uint32_t value)
{
    return static_cast<std::uint32_t>(std::lower_bound(sorted.begin(), sorted.end(), value) - sorted.begin());
}

// The 18- or 15-character layout with digits throughout (an 18-character one may end in X or x).
bool number_shaped(std::string_view in)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (in.size() == 15)
        return std::all_of(in.begin(), in.end(), digit);
    if (in.size() != 18)
        return false;
    return std::all_of(in.begin(), in.end() - 1, digit) && (digit(in[17]) || in[17] == 'X' || in[17] == 'x');
}

} // namespace

// A near miss in the number's layout: each field mapped within the values of the same standing (a code in the
// history, 710000, or none; a calendar date of the history's years, after them or before 1900, or no date; a
// sequence of the same parity), the whole walked until check finds the same reasons.
void masker::state::through_near_miss(std::string_view in, char* out, bool forward, const check_result& s) const
{
    const kind k = s.number_kind;
    const bool fifteen = in.size() == 15;
    const universe& u = *universes[static_cast<std::size_t>(k)];
    const mask_keep& keep = keeps[static_cast<std::size_t>(k)];
    char cur[18];
    std::copy(in.begin(), in.end(), cur);
    const char last = fifteen ? 0 : in[17];
    const int offset = fifteen ? 0 : (check_index(last) - check_index(check_character(cur)) + 11) % 11;
    tweak_fields f;
    f.edition_year = static_cast<std::uint16_t>(edition.last_year);
    f.number_kind = k;
    f.keep_bits = keep_bits(keep);
    const auto field = [&](role of, std::uint8_t form, std::uint64_t value, std::uint64_t size, auto&& accept) {
        tweak_fields g = f;
        g.of = of;
        g.form = form;
        return permute(value, size, g, forward, accept);
    };
    const auto any = [](std::uint64_t) { return true; };
    const std::int64_t history_first = day_number(earliest_birth);
    const std::int64_t history_last = day_number({fifteen ? 1999 : edition.last_year, 12, 31});
    for (;;) {
        // The code.
        if (k == kind::resident || k == kind::resident_15) {
            const std::uint32_t code = digits_value({cur, 6}, 0, 6);
            std::uint32_t mapped = code;
            if (in_list(u.all, code)) {
                mapped = u.all[field(role::near_code, 1, index_in(u.all, code), u.all.size(), any)];
            } else if (code != unissued_province) {
                mapped = static_cast<std::uint32_t>(field(role::near_code, 2, code, 1000000, [&](std::uint64_t v) {
                    const auto c = static_cast<std::uint32_t>(v);
                    return !in_list(u.all, c) && c != unissued_province &&
                           (fifteen || (c / 100000 != 9 && permit_of(c) == kind::none));
                }));
            }
            put_digits(cur, mapped, 6);
        } else if (k == kind::foreign_2023) {
            const std::uint32_t office = digits_value({cur, 6}, 1, 2), nation = digits_value({cur, 6}, 3, 3);
            std::uint32_t office_out = office, nation_out = nation;
            if (in_list(offices, office))
                office_out = offices[field(role::near_office, 1, index_in(offices, office), offices.size(), any)];
            else
                office_out = static_cast<std::uint32_t>(field(role::near_office, 2, office, 100, [&](std::uint64_t v) {
                    return !in_list(offices, static_cast<std::uint32_t>(v));
                }));
            if (!keep.nationality && nation != china_numeric) {
                if (in_list(nations, nation))
                    nation_out = nations[field(role::near_nation, 1, index_in(nations, nation), nations.size(), any)];
                else
                    nation_out =
                        static_cast<std::uint32_t>(field(role::near_nation, 2, nation, 1000, [&](std::uint64_t v) {
                            return !in_list(nations, static_cast<std::uint32_t>(v)) && v != china_numeric;
                        }));
            }
            put_digits(cur + 1, office_out, 2);
            put_digits(cur + 3, nation_out, 3);
        }
        // The birth date.
        const std::size_t year_digits = fifteen ? 2 : 4;
        const int year = fifteen ? 1900 + static_cast<int>(digits_value({cur, 8}, 6, 2))
                                 : static_cast<int>(digits_value({cur, 10}, 6, 4));
        const civil_date birth{year, static_cast<int>(digits_value({cur, 18}, 6 + year_digits, 2)),
                               static_cast<int>(digits_value({cur, 18}, 8 + year_digits, 2))};
        civil_date mapped = birth;
        if (is_calendar_date(birth)) {
            const std::int64_t day = day_number(birth);
            std::int64_t low = history_first, high = history_last;
            std::uint8_t form = 1;
            if (day > history_last) {
                low = history_last + 1;
                high = day_number(last_writable_date);
                form = 2;
            } else if (day < history_first) {
                low = day_number({0, 1, 1});
                high = history_first - 1;
                form = 3;
            }
            mapped = from_day_number(
                low + static_cast<std::int64_t>(field(role::near_date, form, static_cast<std::uint64_t>(day - low),
                                                      static_cast<std::uint64_t>(high - low + 1), any)));
            const int width = fifteen ? 2 : 4;
            put_digits(cur + 6, static_cast<std::uint32_t>(fifteen ? mapped.year % 100 : mapped.year), width);
            put_digits(cur + 6 + width, static_cast<std::uint32_t>(mapped.month), 2);
            put_digits(cur + 8 + width, static_cast<std::uint32_t>(mapped.day), 2);
        } else {
            const std::size_t width = year_digits + 4;
            const auto date_of = [&](std::uint64_t v) {
                const int y = static_cast<int>(v / 10000);
                return civil_date{fifteen ? 1900 + y : y, static_cast<int>(v / 100 % 100), static_cast<int>(v % 100)};
            };
            const std::uint64_t value = digits_value({cur, 18}, 6, width);
            const std::uint64_t out_value = field(role::near_date, 4, value, powers_of_ten[width],
                                                  [&](std::uint64_t v) { return !is_calendar_date(date_of(v)); });
            put_digits(cur + 6, static_cast<std::uint32_t>(out_value), static_cast<int>(width));
        }
        // The sequence, with its parity.
        const std::size_t at = fifteen ? 12 : 14;
        const std::uint32_t sequence = digits_value({cur, 18}, at, 3);
        tweak_fields g = f;
        g.of = role::near_sequence;
        g.sex = static_cast<std::uint8_t>(sequence % 2 + 1);
        const std::uint64_t half = permute(sequence / 2, 500, g, forward);
        put_digits(cur + at, static_cast<std::uint32_t>(half * 2 + sequence % 2), 3);
        // The check character, as far from the right one as it was.
        if (!fifteen) {
            const char check = moved_check(cur, offset);
            if (last == 'x' && check != 'X')
                continue;
            cur[17] = last == 'x' ? 'x' : check;
        }
        const check_result t = structure_of({cur, in.size()}, *regions);
        if (t.reasons == s.reasons && t.number_kind == k)
            break;
    }
    std::copy(cur, cur + in.size(), out);
}

// Any other text with digits: its digits mapped in runs of up to 18 and every other character kept in place;
// the digits that carry a number's kind (a permit's address code, a foreigner's 9) kept too.
void masker::state::through_digits(std::string_view in, char* out, bool forward, const check_result& s) const
{
    std::copy(in.begin(), in.end(), out);
    std::size_t fixed = 0;
    if (is_permit(s.number_kind))
        fixed = 6;
    else if (s.number_kind == kind::foreign_2023)
        fixed = 1;
    const auto digit = [&](std::size_t i) { return in[i] >= '0' && in[i] <= '9'; };
    tweak_fields f;
    f.edition_year = static_cast<std::uint16_t>(edition.last_year);
    f.number_kind = s.number_kind;
    f.of = role::digits;
    // The runs are 18 digits each from the first, the last holding the rest; the characters kept where they are
    // tell where each run lies, so the walk needs no list of the digits' places. Each run is walked while the
    // text keeps its kind, with the other runs as they stand at its turn: the runs in order to mask, in reverse
    // order to unmask, so that each is undone in the state it was made in.
    const std::size_t total =
        static_cast<std::size_t>(std::count_if(in.begin() + static_cast<std::ptrdiff_t>(std::min(fixed, in.size())),
                                               in.end(), [](char c) { return c >= '0' && c <= '9'; }));
    const std::size_t runs = (total + 17) / 18;
    // The run's first digit at `from` and its last before `to`.
    std::size_t from = forward ? fixed : in.size(), to = from;
    for (std::size_t step = 0; step < runs; ++step) {
        const std::size_t run = forward ? step : runs - 1 - step;
        const std::size_t count = std::min<std::size_t>(18, total - run * 18);
        if (forward) {
            from = to;
            while (!digit(from))
                ++from;
            to = from;
            for (std::size_t seen = 0; seen < count; ++to)
                seen += digit(to) ? 1 : 0;
        } else {
            to = from;
            while (!digit(to - 1))
                --to;
            from = to;
            for (std::size_t seen = 0; seen < count; --from)
                seen += digit(from - 1) ? 1 : 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = from; i < to; ++i)
            if (digit(i))
                value = value * 10 + static_cast<std::uint64_t>(out[i] - '0');
        f.form = static_cast<std::uint8_t>(count);
        f.group = static_cast<std::uint32_t>(run);
        const auto write = [&](std::uint64_t v, char* into) {
            for (std::size_t i = to; i-- > from;)
                if (digit(i)) {
                    into[i] = static_cast<char>('0' + v % 10);
                    v /= 10;
                }
        };
        // Only a text of a kind is probed, and such a text is a number's length or about it.
        const auto accept = [&](std::uint64_t v) {
            if (s.number_kind == kind::none)
                return true;
            std::string probe(out, in.size());
            write(v, probe.data());
            return structure_of(probe, *regions).number_kind == s.number_kind;
        };
        write(permute(value, powers_of_ten[count], f, forward, accept), out);
    }
}

mask_outcome masker::state::run(std::string_view in, char* out, bool forward) const
{
    if (std::none_of(in.begin(), in.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        std::copy(in.begin(), in.end(), out);
        return mask_outcome::passed;
    }
    const check_result s = structure_of(in, *regions);
    const bool shaped = number_shaped(in) && s.number_kind != kind::none && s.number_kind != kind::foreign_2017;
    const std::string_view original = forward ? in : std::string_view(out, in.size());
    if (shaped && (s.reasons == 0 || s.reasons == reason_check_character) && through_class(in, out, forward, s)) {
        // A number of a class is valid as of any day from the edition's last on that it is not born after (its
        // code is carried up to the edition's last year, which later years count as): only its date is read.
        if (s.reasons == 0 && as_of.year > edition.last_year) {
            const bool fifteen = in.size() == 15;
            const auto field = [&](std::size_t at, std::size_t count) {
                return static_cast<int>(digits_value(original, at, count));
            };
            const civil_date birth{fifteen ? 1900 + field(6, 2) : field(6, 4), field(fifteen ? 8 : 10, 2),
                                   field(fifteen ? 10 : 12, 2)};
            return birth > as_of ? mask_outcome::near_miss : mask_outcome::masked;
        }
    } else if (shaped) {
        through_near_miss(in, out, forward, s);
    } else {
        through_digits(in, out, forward, s);
    }
    return check_number(original, {as_of, region_rule::strict}, *regions).valid() ? mask_outcome::masked
                                                                                  : mask_outcome::near_miss;
}

std::vector<std::string_view> mask_editions()
{
    std::vector<std::string_view> out;
    for (const edition_info& e : editions)
        out.push_back(e.name);
    return out;
}

// ---- The classes' sizes, the defaults and the masker ----

namespace {

std::string time_words_of(const class_span& c, keep_time time)
{
    char date[10];
    switch (time) {
    case keep_time::none:
        return {};
    case keep_time::decade:
        return std::to_string(c.first_year) + "-" + std::to_string(c.last_year);
    case keep_time::year:
        return std::to_string(c.first_year);
    case keep_time::month:
        format_iso_date(from_day_number(c.first_day), date);
        return std::string(date, 7);
    case keep_time::date:
        format_iso_date(from_day_number(c.first_day), date);
        return std::string(date, 10);
    }
    return {};
}

struct class_summary {
    std::uint64_t smallest = 0, largest = 0;
    std::string smallest_class; // in English, as describe_mask_classes gives it
    class_span smallest_span;
    std::uint32_t smallest_key = 0; // its group's
};

// The kept values of a summary's smallest class in words: "resident, province 46, 2024, one sex".
std::string class_words(language l, kind k, const mask_keep& keep, const class_summary& summary)
{
    std::string words(kind_code(k));
    // Between the values: a comma and a space, or a Chinese comma.
    const std::string comma = say_in(l, "class", ", ");
    const std::uint32_t key = summary.smallest_key;
    const auto add = [&](const std::string& word) { words.append(comma).append(word); };
    if (k == kind::foreign_2023) {
        if (keep.place != keep_place::none)
            add(say(l, "province {code}", {{"code", digits_text(key / 1000, 2)}}));
        if (keep.nationality)
            add(say(l, "nationality {code}", {{"code", digits_text(key % 1000, 3)}}));
    } else if (keep.place == keep_place::province) {
        add(say(l, "province {code}", {{"code", digits_text(key, 2)}}));
    } else if (keep.place == keep_place::prefecture) {
        add(say(l, "prefecture {code}", {{"code", digits_text(key, 4)}}));
    } else if (keep.place == keep_place::region) {
        add(say(l, "region {code}", {{"code", digits_text(key, 6)}}));
    }
    if (keep.time != keep_time::none)
        add(time_words_of(summary.smallest_span, keep.time));
    if (keep.sex)
        add(say(l, "one sex"));
    return words;
}

// The sizes of every class of the kind under the keep (those born after the edition aside), and the kept values
// of a smallest one.
class_summary summarise(kind k, const mask_keep& keep, const universe& u)
{
    class_summary out;
    std::optional<class_span> smallest;
    const auto consider = [&](const class_span& c) {
        const std::uint64_t size = class_size(u, c);
        if (size == 0)
            return;
        if (!smallest || size < out.smallest) {
            out.smallest = size;
            smallest = c;
        }
        out.largest = std::max(out.largest, size);
    };
    for (std::uint32_t g = 0; g < u.groups.size(); ++g) {
        class_span c;
        c.group = g;
        c.sex = keep.sex ? 0 : -1;
        const auto whole = [&](int from, int to) {
            c.whole_years = true;
            c.first_year = std::max(from, u.first_year);
            c.last_year = std::min(to, u.last_year);
            consider(c);
        };
        const auto days = [&](const civil_date& from, const civil_date& to) {
            c.whole_years = false;
            c.first_year = c.last_year = from.year;
            c.first_day = day_number(from);
            c.last_day = day_number(to);
            consider(c);
        };
        switch (keep.time) {
        case keep_time::none:
            whole(u.first_year, u.last_year);
            break;
        case keep_time::decade:
            for (int d = u.first_year / 10 * 10; d <= u.last_year; d += 10)
                whole(d, d + 9);
            break;
        case keep_time::year:
            for (int y = u.first_year; y <= u.last_year; ++y)
                whole(y, y);
            break;
        case keep_time::month:
            for (int y = u.first_year; y <= u.last_year; ++y)
                for (int m = 1; m <= 12; ++m)
                    days({y, m, 1}, {y, m, days_in_month(y, m)});
            break;
        case keep_time::date:
            // Every day of a year has the same codes: one day a year stands for them all.
            for (int y = u.first_year; y <= u.last_year; ++y)
                days({y, 1, 1}, {y, 1, 1});
            break;
        }
    }
    if (!smallest)
        return out;
    out.smallest_span = *smallest;
    out.smallest_key = u.groups[smallest->group].key;
    out.smallest_class = class_words(language::english, k, keep, out);
    return out;
}

constexpr std::uint64_t least_domain = 1000000;

// The keeps a kind's default is chosen from, in order.
constexpr mask_keep default_candidates[] = {
    {keep_place::province, keep_time::year, true, true},   {keep_place::province, keep_time::year, false, true},
    {keep_place::province, keep_time::decade, true, true}, {keep_place::province, keep_time::decade, false, true},
    {keep_place::province, keep_time::none, true, true},   {keep_place::province, keep_time::none, false, true},
    {keep_place::none, keep_time::decade, true, true},     {keep_place::none, keep_time::decade, false, true},
    {keep_place::none, keep_time::none, true, true},       {keep_place::none, keep_time::none, false, false}};

std::vector<kind> masked_kinds()
{
    std::vector<kind> out;
    for (kind k : all_kinds)
        if (k != kind::foreign_2017)
            out.push_back(k);
    return out;
}

mask_keep chosen_default(kind k, const edition_info& edition, const registry& regions)
{
    for (const mask_keep& candidate : default_candidates) {
        const mask_keep keep = normalised(k, candidate);
        if (summarise(k, keep, build_universe(k, keep, edition, regions)).smallest >= least_domain)
            return keep;
    }
    return normalised(k, mask_keep{});
}

} // namespace

result<std::string> mask_edition_digest(std::string_view edition, const registry& regions)
{
    auto e = find_edition(edition);
    if (!e)
        return e.cause();
    std::string rows;
    const universe residents = build_universe(kind::resident, {}, e.value(), regions);
    for (const std::uint32_t code : residents.groups.front().codes) {
        const table::code_entry* entry = regions.find(code);
        rows += digits_text(code, 6) + "," +
                std::to_string(regions.last_finest_year(*entry, e.value().last_year,
                                                        regions.year_bits(regions.first_year(), e.value().last_year))) +
                "\n";
    }
    for (const std::uint32_t p : office_provinces(regions))
        rows += "office," + digits_text(p, 2) + "\n";
    for (const std::uint32_t n : foreign_nations())
        rows += "nationality," + digits_text(n, 3) + "\n";
    unsigned char digest[32];
    mbedtls_sha256_ret(reinterpret_cast<const unsigned char*>(rows.data()), rows.size(), digest, 0);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

result<mask_keep> default_keep(kind k, std::string_view edition, const registry& regions)
{
    auto e = find_edition(edition);
    if (!e)
        return e.cause();
    return chosen_default(k, e.value(), regions);
}

result<std::vector<mask_classes>> describe_mask_classes(const mask_options& options, const registry& regions)
{
    auto e = find_edition(options.edition);
    if (!e)
        return e.cause();
    std::vector<mask_classes> out;
    for (kind k : masked_kinds()) {
        const mask_keep keep = options.keep ? normalised(k, *options.keep) : chosen_default(k, e.value(), regions);
        class_summary summary = summarise(k, keep, build_universe(k, keep, e.value(), regions));
        out.push_back({k, keep, summary.smallest, summary.largest, std::move(summary.smallest_class)});
    }
    return out;
}

result<masker> masker::create(const mask_key& key, const mask_options& options, const registry& regions)
{
    auto e = find_edition(options.edition);
    if (!e)
        return e.cause();
    auto s = std::make_shared<state>();
    s->key = key;
    s->cipher.emplace(s->key);
    s->edition = e.value();
    s->tweak = options.tweak;
    s->as_of = options.as_of;
    s->regions = &regions;
    s->offices = office_provinces(regions);
    s->nations = foreign_nations();
    for (kind k : masked_kinds()) {
        const mask_keep keep = options.keep ? normalised(k, *options.keep) : chosen_default(k, e.value(), regions);
        auto u = std::make_shared<universe>(build_universe(k, keep, e.value(), regions));
        if (!options.allow_small_domain) {
            const class_summary summary = summarise(k, keep, *u);
            if (summary.smallest != 0 && summary.smallest < least_domain)
                return said([&](language l) {
                    return say(l,
                               "keeping {keep} leaves a class of only {size} numbers ({class}), under the 1,000,000 "
                               "that FF1 needs: keep less, or allow small domains",
                               {{"keep", keep_list(keep)},
                                {"size", std::to_string(summary.smallest)},
                                {"class", class_words(l, k, keep, summary)}});
                });
        }
        s->keeps[static_cast<std::size_t>(k)] = keep;
        s->universes[static_cast<std::size_t>(k)] = std::move(u);
    }
    return masker(std::move(s));
}

mask_outcome masker::mask_to(std::string_view in, char* out) const
{
    return state_->run(in, out, true);
}

mask_outcome masker::unmask_to(std::string_view in, char* out) const
{
    return state_->run(in, out, false);
}

mask_outcome masker::mask(std::string_view in, std::string& out) const
{
    out.resize(in.size());
    return mask_to(in, out.data());
}

mask_outcome masker::unmask(std::string_view in, std::string& out) const
{
    out.resize(in.size());
    return unmask_to(in, out.data());
}

const mask_keep& masker::keep_of(kind k) const
{
    return state_->keeps[static_cast<std::size_t>(k)];
}

std::string_view masker::edition() const
{
    return state_->edition.name;
}

} // namespace velunor::idnumber
