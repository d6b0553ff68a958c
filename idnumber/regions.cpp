// The history of division codes: the dense index by code, periods of use, names as typed, and regions.
#include "regions.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <unordered_map>

#include "layout.hpp"

namespace velunor::idnumber {

namespace {

// A record holds its own name in `name` whatever its level, so the level decides which field
// receives it. The successors are copied as listed, with their "[YYYY]" marks; describe() replaces
// them with those known in its as-of year.
division from_record(const table::record& r)
{
    division d;
    d.code = r.code;
    d.level = static_cast<division_level>(r.level);
    d.province = table::string_at(r.province);
    if (d.level == division_level::prefecture) {
        d.prefecture = table::string_at(r.name);
    } else if (d.level == division_level::county) {
        d.prefecture = table::string_at(r.prefecture);
        d.county = table::string_at(r.name);
    }
    d.from = r.from;
    d.until = r.until;
    d.successors = table::string_at(r.successors);
    return d;
}

// Builds a division from the names the entry has in the 2009 list. It sets no period and no
// successors, so code that compares years has to treat such a division apart, as lies_within()
// does.
division from_list(const table::code_entry& e)
{
    division d;
    d.code = e.code;
    // The level sits in two bits of the flags, hence the mask of 3 after the shift.
    d.level = static_cast<division_level>((e.flags >> table::list_level_shift) & 3);
    d.province = table::string_at(e.list_province);
    if (d.level != division_level::province)
        d.prefecture = table::string_at(e.list_prefecture);
    if (d.level == division_level::county)
        d.county = table::string_at(e.list_name);
    return d;
}

std::string six_digits(std::uint32_t code)
{
    return digits_text(code, 6);
}

// Empty levels are skipped, so a county without a prefecture reads "province/county" with no
// double slash.
std::string path_of(const division& d)
{
    std::string path(d.province);
    if (!d.prefecture.empty())
        path.append("/").append(d.prefecture);
    if (!d.county.empty())
        path.append("/").append(d.county);
    return path;
}

// The first `digits` digits of a code, as a number.
std::uint32_t leading(std::uint32_t code, int digits)
{
    return digits == 2 ? code / 10000 : digits == 4 ? code / 100 : code;
}

// The number of leading digits a division shares with what lies under it: a prefecture 510300 has
// four, so 510304 belongs to it because both begin with 5103.
int own_digits(division_level level)
{
    return level == division_level::province ? 2 : level == division_level::prefecture ? 4 : 6;
}

bool all_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A code prefix as typed, with a province's or prefecture's own six digits standing for its two or four.
std::string_view shortened(std::string_view digits)
{
    // "0000" has to be tested before "00": 510000 ends with both, and the other order would cut it
    // to "5100", which leaves out the province's prefectures.
    if (digits.size() == 6 && digits.ends_with("0000"))
        return digits.substr(0, 2);
    if (digits.size() == 6 && digits.ends_with("00"))
        return digits.substr(0, 4);
    return digits;
}

// Compares text and not numbers, so a prefix of odd length works too: "51030" fits 510300 to
// 510309.
bool has_prefix(std::uint32_t code, std::string_view prefix)
{
    return six_digits(code).starts_with(prefix);
}

} // namespace

// The return after the switch is reached only by a level outside the three, which the casts from
// table bits do not rule out; the name is then empty.
std::string_view own_name(const division& d)
{
    switch (d.level) {
    case division_level::province:
        return d.province;
    case division_level::prefecture:
        return d.prefecture;
    case division_level::county:
        return d.county;
    }
    return {};
}

// True when `d` is `top` itself or lies under it by code, and their periods share a year. The
// digits compared are those of top's level, so a province is not within its own prefecture: 5100
// differs from 5103.
bool lies_within(const division& d, const division& top)
{
    const int digits = own_digits(top.level);
    if (leading(d.code, digits) != leading(top.code, digits))
        return false;
    if (d.from == 0 || top.from == 0) // a division of the 2009 list has no period
        return true;
    // An `until` of 0 means still in use and becomes the largest int so that it compares as later
    // than a real year. Periods exclude their `until`: one ending in 1997 and one starting in 1997
    // do not overlap, as 1997 < 1997 is false.
    const auto end = [](const division& x) { return x.until == 0 ? std::numeric_limits<int>::max() : x.until; };
    return d.from < end(top) && top.from < end(d);
}

std::string_view level_name(division_level level)
{
    switch (level) {
    case division_level::province:
        return "province";
    case division_level::prefecture:
        return "prefecture";
    case division_level::county:
        return "county";
    }
    return {};
}

// The registry is built on the first call, once even when threads race for it, and shared as const
// from then on.
const registry& registry::instance()
{
    static const registry one;
    return one;
}

// Builds a two-step index: blocks_ maps a code's first four digits to a block of 100 slots, and
// the slot at its last two digits holds 1 + the code's position in table::codes. Block 0 is left
// all zeros and serves the four-digit prefixes without codes, which is why slots_ starts with 100
// entries. The second half prepares the successor texts that known_successors() picks from.
registry::registry() : blocks_(10000, 0), slots_(100, 0), variant_start_(table::record_count + 1, 0)
{
    for (std::size_t i = 0; i < table::code_count; ++i) {
        const std::uint32_t code = table::codes[i].code;
        std::uint16_t& block = blocks_[code / 100];
        if (block == 0) {
            // The block number is taken before slots_ grows: with 100 slots the first new block is
            // 1 and covers slots 100 to 199. `block` refers into blocks_, so resizing slots_
            // leaves it valid.
            block = static_cast<std::uint16_t>(slots_.size() / 100);
            slots_.resize(slots_.size() + 100, 0);
        }
        // Adding 1 keeps 0 free to mean that no such code exists. For 510304 in block 7 the slot
        // is 704.
        slots_[std::size_t{block} * 100 + code % 100] = static_cast<std::uint16_t>(i + 1);
    }
    // Most records' successors are known as listed; those that name the record's own code or a part taken
    // over in some year get one text for each as-of year from which more of them is known.
    struct successor {
        std::string_view text; // "420607" or "420607[2001]"
        std::uint32_t code;
        int year; // 0 when it took over at the record's end
    };
    std::vector<successor> all;
    for (std::size_t i = 0; i < table::record_count; ++i) {
        // The variants of record i run from variant_start_[i] up to variant_start_[i + 1]. The
        // start is noted for plain records too, whose range is then empty.
        variant_start_[i] = static_cast<std::uint32_t>(variants_.size());
        const table::record& r = table::records[i];
        const std::string_view listed = table::string_at(r.successors);
        all.clear();
        bool plain = true;
        for (std::size_t start = 0; start < listed.size();) {
            // For the last piece find() gives npos, which min() turns into the length; `start`
            // then passes the end and the loop stops. An empty list never enters it.
            const std::size_t end = std::min(listed.find(';', start), listed.size());
            const std::string_view text = listed.substr(start, end - start);
            successor s{text, 0, 0};
            // Each piece must begin with six digits, which are read here without a check.
            for (std::size_t k = 0; k < 6; ++k)
                s.code = s.code * 10 + static_cast<std::uint32_t>(text[k] - '0');
            // Index 7 is just past the "[", and k + 1 < size stops before the "]": "420607[2001]"
            // has 12 characters, so indexes 7 to 10 give 2001. A bare "420607" is too short to
            // enter the loop and keeps year 0.
            for (std::size_t k = 7; k + 1 < text.size(); ++k) // "[YYYY]"
                s.year = s.year * 10 + (text[k] - '0');
            plain = plain && s.code != r.code && s.year == 0;
            all.push_back(s);
            start = end + 1;
        }
        // A plain record gets no variants; its empty range sends known_successors() to the text in
        // the table.
        if (plain)
            continue;
        std::vector<int> years{std::numeric_limits<int>::min()};
        for (const successor& s : all)
            if (s.year != 0 && std::find(years.begin(), years.end(), s.year) == years.end())
                years.push_back(s.year);
        // The years must rise, because known_successors() stops at the first variant later than
        // its as-of year.
        std::sort(years.begin(), years.end());
        for (int from : years) {
            std::string text;
            for (const successor& s : all)
                if (s.code != r.code && s.year <= from)
                    text.append(text.empty() ? "" : ";").append(s.text);
            owned_.push_back(std::move(text));
            variants_.push_back({from, owned_.back()});
        }
    }
    // One closing entry, so that the range of the last record has an end as well.
    variant_start_[table::record_count] = static_cast<std::uint32_t>(variants_.size());
}

std::string_view registry::known_successors(std::size_t record, int as_of_year) const
{
    const table::record& r = table::records[record];
    // A record whose `until` equals the as-of year already counts as ended, since `until` is the
    // first year out of use.
    if (r.until != 0 && r.until > as_of_year)
        return {}; // still in use then: what took over was not known
    const std::uint32_t first = variant_start_[record], end = variant_start_[record + 1];
    if (first == end)
        return table::string_at(r.successors);
    std::string_view known;
    // The last variant that does not start after the as-of year wins: with variants from 1996 and
    // 2001, the year 1999 gets that of 1996.
    for (std::uint32_t v = first; v < end && variants_[v].from <= as_of_year; ++v)
        known = variants_[v].successors;
    return known;
}

// The latest year up to `to_year` whose bit is set in both entry.finest and `within`, or 0 when
// there is none.
int registry::last_finest_year(const table::code_entry& entry, int to_year, std::uint64_t within) const
{
    const std::uint64_t bits = entry.finest & within & year_bits(table::first_year, to_year);
    if (bits == 0)
        return 0;
    // The highest set bit gives the year: if bit 3 is the highest, countl_zero is 60 and the
    // result is first_year + 3. Zero was turned away above, as it would give first_year - 1.
    return table::first_year + 63 - std::countl_zero(bits);
}

// Picks one of the code's records, which must stand together in the table in order of time. The
// latest one in use at some point between the two years comes first, then the latest that had
// ended before them, then the first record. With records 1983-1995 and 1995 onwards, birth in 1990
// and as-of 2000 give the second; as-of 1993 gives the first, shown without its end.
division registry::describe(const table::code_entry& entry, int birth_year, int as_of_year) const
{
    // A code without records is known only from the 2009 list, so its names come from there and
    // the years play no part.
    if (entry.record_count == 0)
        return from_list(entry);
    const std::size_t first = entry.first_record, last = first + entry.record_count;
    // The lower of the two years keeps the range in order when the as-of year precedes the birth
    // year.
    const int low = std::min(birth_year, as_of_year);
    std::size_t chosen = first;
    const auto in_use_then = [&](std::size_t i) {
        const table::record& r = table::records[i];
        const int end = r.until == 0 ? std::numeric_limits<int>::max() : r.until - 1;
        return r.from <= as_of_year && end >= low;
    };
    const auto ended_before = [&](std::size_t i) {
        return table::records[i].until != 0 && table::records[i].until <= low;
    };
    std::size_t i = last;
    // `i` stays one past the candidate, so the unsigned index never drops below `first`, and i ==
    // first means that nothing fitted.
    while (i != first && !in_use_then(i - 1))
        --i;
    if (i == first) {
        i = last;
        while (i != first && !ended_before(i - 1))
            --i;
    }
    // When both searches fail, each record starts after the as-of year, and `chosen` stays at the
    // first.
    if (i != first)
        chosen = i - 1;
    division d = from_record(table::records[chosen]);
    // An end later than the as-of year was not known then, so the division is shown as still in
    // use; known_successors() returns nothing in the same case.
    if (d.until > as_of_year)
        d.until = 0;
    d.successors = known_successors(chosen, as_of_year);
    return d;
}

std::vector<division> registry::history() const
{
    std::vector<division> all;
    all.reserve(table::record_count);
    for (std::size_t i = 0; i < table::record_count; ++i)
        all.push_back(from_record(table::records[i]));
    return all;
}

std::vector<division> registry::list_2009() const
{
    std::vector<division> all;
    for (std::size_t i = 0; i < table::code_count; ++i)
        if (table::codes[i].flags & table::in_list_2009)
            all.push_back(from_list(table::codes[i]));
    return all;
}

namespace {

// Returns at least one part, so callers may use back() unchecked. Empty parts are kept: "广东/"
// gives "广东" and "". The parts are views into `path` and must not outlive its text.
std::vector<std::string_view> split_path(std::string_view path)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos)
            return parts;
        start = slash + 1;
    }
}

// The one-character suffixes, and the longer ones a shortened name keeps two characters before.
constexpr std::string_view short_suffixes[] = {"省", "市", "区", "县", "盟", "旗"};
constexpr std::string_view long_suffixes[] = {"特别行政区", "行政区", "自治州", "自治区", "自治县", "自治旗",
                                              "地区",       "林区",   "矿区",   "新区",   "特区"};
// The suffixes that may have names of peoples before them; is_suffix_of_name() hands what precedes
// them to only_peoples().
constexpr std::string_view autonomy_suffixes[] = {"自治州", "自治区", "自治县", "自治旗"};
// The peoples named before 自治 in the history's and the 2009 list's names (longest first where one begins
// another: 土家 before 土), each written with or without 族; 各 of 各族.
constexpr std::string_view peoples[] = {
    "柯尔克孜", "维吾尔", "哈萨克", "塔吉克", "达斡尔", "鄂伦春", "鄂温克", "土家", "蒙古", "布依", "朝鲜", "哈尼",
    "傈僳",     "拉祜",   "东乡",   "纳西",   "景颇",   "仫佬",   "布朗",   "撒拉", "毛南", "仡佬", "锡伯", "普米",
    "裕固",     "独龙",   "保安",   "回",     "藏",     "苗",     "彝",     "壮",   "满",   "侗",   "瑶",   "白",
    "傣",       "黎",     "佤",     "畲",     "水",     "土",     "羌",     "怒",   "各"};

// Counts the UTF-8 bytes that do not continue a character (those not of the form 10xxxxxx): "东乡"
// is six bytes and two characters.
std::size_t characters(std::string_view utf8)
{
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

// "满族蒙古族" of 围场满族蒙古族自治县, "族" of 东乡族自治县 (typed "东乡"), "哈萨克" of 伊犁哈萨克自治州.
bool only_peoples(std::string_view text)
{
    if (text.starts_with("族"))
        text.remove_prefix(std::string_view("族").size());
    while (!text.empty()) {
        // The first entry that fits is taken and never reconsidered, so the order of `peoples`
        // matters: with 土 ahead of 土家, the text "土家族" would leave "家族" and fail.
        const auto people = std::find_if(std::begin(peoples), std::end(peoples),
                                         [&](std::string_view p) { return text.starts_with(p); });
        if (people == std::end(peoples))
            return false;
        text.remove_prefix(people->size());
        if (text.starts_with("族"))
            text.remove_prefix(std::string_view("族").size());
    }
    return true;
}

// `rest` is what remains of a full name after the typed part. A one-character suffix may follow
// even a single typed character, the longer ones need two: "沙" can stand for 沙县, but one character
// cannot stand for a name ending in 地区.
bool is_suffix_of_name(std::string_view rest, std::size_t typed_characters)
{
    if (std::find(std::begin(short_suffixes), std::end(short_suffixes), rest) != std::end(short_suffixes))
        return true;
    if (typed_characters < 2)
        return false;
    if (std::find(std::begin(long_suffixes), std::end(long_suffixes), rest) != std::end(long_suffixes))
        return true;
    for (std::string_view suffix : autonomy_suffixes)
        if (rest.ends_with(suffix) && only_peoples(rest.substr(0, rest.size() - suffix.size())))
            return true;
    return false;
}

// The last name is the division's own; those before it are its province and prefecture, in this order,
// either may be left out; `names` says whether a typed part names a division's name.
template <class Names>
bool matches_parts(const division& d, const std::vector<std::string_view>& parts, Names names)
{
    if (!names(parts.back(), own_name(d)))
        return false;
    std::string_view above[2];
    std::size_t count = 0;
    if (d.level != division_level::province)
        above[count++] = d.province;
    if (d.level == division_level::county && !d.prefecture.empty())
        above[count++] = d.prefecture;
    // Walks the typed parts and the upper levels together, skipping levels that were left out but
    // never going back, so a prefecture typed before its province fails. A province has no upper
    // level, so a path of two or more parts never names one.
    std::size_t next = 0;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        while (next < count && !names(parts[i], above[next]))
            ++next;
        if (next == count)
            return false;
        ++next;
    }
    return true;
}

// Takes its arguments in the order of names_division(), so matches_parts() accepts either: this
// loose test for searches, the strict one for resolve().
bool contains(std::string_view part, std::string_view name)
{
    return name.find(part) != std::string_view::npos;
}

} // namespace

// True for the full name or for one shortened by a suffix: "吉林" names both 吉林省 and 吉林市, while "吉"
// names neither, since "林省" and "林市" are no suffixes.
bool names_division(std::string_view typed, std::string_view name)
{
    if (typed == name)
        return true;
    if (typed.empty() || !name.starts_with(typed))
        return false;
    return is_suffix_of_name(name.substr(typed.size()), characters(typed));
}

// Turns a typed region into table entries, each with the years for which it counts. Digits select
// by prefix. A name or path has to come down to a single code, or the result is a message; that
// code is then widened to what lies under it.
result<region_codes> registry::resolve(std::string_view text, code_set codes) const
{
    if (text.empty())
        return said([](language l) { return say(l, "an empty region"); });
    region_codes out;
    const std::uint64_t every_year = year_bits(table::first_year, table::last_year);
    if (all_digits(text)) {
        if (text.size() > 6)
            return said([&](language l) {
                return say(l, "a code has at most six digits: {text}", {{"text", quoted(text)}});
            });
        const std::string_view prefix = shortened(text);
        // Digits select from the whole table whatever `codes` says, and for every year. A prefix
        // that fits no code gives an empty region, not a message.
        for (std::size_t i = 0; i < table::code_count; ++i)
            if (has_prefix(table::codes[i].code, prefix))
                out.codes.push_back({&table::codes[i], every_year});
        return out;
    }
    const std::vector<std::string_view> parts = split_path(text);
    std::vector<division> found;
    const auto consider = [&](const division& d) {
        if (matches_parts(d, parts, names_division))
            found.push_back(d);
    };
    if (codes == code_set::list_2009) {
        for (std::size_t i = 0; i < table::code_count; ++i)
            if (table::codes[i].flags & table::in_list_2009)
                consider(from_list(table::codes[i]));
    } else {
        // With code_set::period ended records take part as well; otherwise only those still in
        // use, whose `until` is 0.
        for (std::size_t i = 0; i < table::record_count; ++i)
            if (codes == code_set::period || table::records[i].until == 0)
                consider(from_record(table::records[i]));
    }
    // A name typed in full wins over those it shortens ("吉林市" over 吉林省's "吉林").
    if (std::any_of(found.begin(), found.end(), [&](const division& d) { return own_name(d) == parts.back(); }))
        std::erase_if(found, [&](const division& d) { return own_name(d) != parts.back(); });
    // And a path names the division it is the whole path of over those it names with a level left out
    // ("四川省/涪陵市": the prefecture of 1995-1996, not the county-level city of 四川省/涪陵地区).
    const auto depth = [](const division& d) {
        // The number of levels in the division's whole path; a county without a prefecture has
        // two, like a prefecture.
        return d.level == division_level::province                          ? 1u
               : d.level == division_level::county && !d.prefecture.empty() ? 3u
                                                                            : 2u;
    };
    // The filter runs only if some division has the typed depth; otherwise a path with a level
    // left out would lose its matches.
    if (parts.size() > 1 &&
        std::any_of(found.begin(), found.end(), [&](const division& d) { return depth(d) == parts.size(); }))
        std::erase_if(found, [&](const division& d) { return depth(d) != parts.size(); });
    // One division for each code, the first of its records that fit.
    std::vector<const division*> named;
    for (const division& d : found)
        if (std::none_of(named.begin(), named.end(), [&](const division* n) { return n->code == d.code; }))
            named.push_back(&d);
    if (named.empty())
        return said([&](language l) { return say(l, "no division is named {text}", {{"text", quoted(text)}}); });
    // Several codes are an error that lists the first five with their paths: for seven matches the
    // text ends with "2 more".
    if (named.size() > 1) {
        constexpr std::size_t shown = 5;
        return said([&](language l) {
            std::string list;
            for (std::size_t i = 0; i < named.size() && i < shown; ++i)
                list.append(i == 0 ? "" : translate(l, "list", "; "))
                    .append(six_digits(named[i]->code))
                    .append(" ")
                    .append(path_of(*named[i]));
            if (named.size() > shown)
                list =
                    say(l, "{list}; and {more} more", {{"list", list}, {"more", std::to_string(named.size() - shown)}});
            return say(l, "{text} names {count} divisions: {list}",
                       {{"text", quoted(text)}, {"count", std::to_string(named.size())}, {"list", list}});
        });
    }
    // The code is copied before the erase, because `named` points into `found` and its pointers
    // are not valid afterwards. What stays in `found` are the matching records of this one code,
    // each with its own period.
    const std::uint32_t code = named.front()->code;
    std::erase_if(found, [&](const division& d) { return d.code != code; });
    // Divisions of the list have no periods, so the shared leading digits alone decide and each
    // code counts for every year.
    if (codes == code_set::list_2009) {
        const int digits = own_digits(found.front().level);
        for (std::size_t i = 0; i < table::code_count; ++i) {
            const table::code_entry& e = table::codes[i];
            if ((e.flags & table::in_list_2009) && leading(e.code, digits) == leading(code, digits))
                out.codes.push_back({&e, every_year});
        }
        return out;
    }
    // Each record under the division, for the years both were in use.
    for (std::size_t i = 0; i < table::record_count; ++i) {
        const division r = from_record(table::records[i]);
        // The years are gathered over each period of the named division, so one that was dissolved
        // and later restored adds both spans.
        std::uint64_t years = 0;
        for (const division& top : found) {
            if (!lies_within(r, top))
                continue;
            // `until` is the first year out of use, hence the - 1. A record of 1990-2000 under a
            // division in use since 1995 counts for 1995 to 1999.
            const auto last = [](const division& x) { return x.until == 0 ? table::last_year : x.until - 1; };
            years |= year_bits(std::max(r.from, top.from), std::min(last(r), last(top)));
        }
        if (years == 0)
            continue;
        // Records of one code that follow each other are merged into one entry. This relies on the
        // table keeping a code's records together; otherwise the code would appear twice.
        if (!out.codes.empty() && out.codes.back().entry->code == r.code)
            out.codes.back().years |= years;
        else
            out.codes.push_back({find(r.code), years});
    }
    return out;
}

// Filters a list by code prefix or by parts of names, keeping its order. Unlike resolve(), it
// accepts several matches, adds what lies under each of them, and answers a query without matches
// with an empty list.
std::vector<division> select_divisions(const std::vector<division>& divisions, std::string_view query)
{
    std::vector<division> out;
    if (all_digits(query)) {
        // A query of more than six digits selects nothing, as the size test in the loop fails for
        // each division.
        const std::string_view prefix = shortened(query);
        for (const division& d : divisions)
            if (query.size() <= 6 && has_prefix(d.code, prefix))
                out.push_back(d);
        return out;
    }
    const std::vector<std::string_view> parts = split_path(query);
    // An empty part ("/", "广东/") names nothing: every name contains it.
    if (std::find(parts.begin(), parts.end(), std::string_view{}) != parts.end())
        return out;
    // Grouped by code, as one code can have several matching records with different periods.
    std::unordered_map<std::uint32_t, std::vector<const division*>> matched;
    for (const division& d : divisions)
        if (matches_parts(d, parts, contains))
            matched[d.code].push_back(&d);
    if (matched.empty())
        return out;
    for (const division& d : divisions) {
        bool within = false;
        // Looks up the division's own code and those of its prefecture and province: 510304 tries
        // 510304, 510300 and 510000. lies_within() then checks that the periods meet, so a county
        // is not listed for a prefecture that had ended before it began.
        for (const std::uint32_t top_code : {d.code, d.code / 100 * 100, d.code / 10000 * 10000}) {
            const auto tops = matched.find(top_code);
            if (tops != matched.end())
                within = within || std::any_of(tops->second.begin(), tops->second.end(),
                                               [&](const division* top) { return lies_within(d, *top); });
        }
        if (within)
            out.push_back(d);
    }
    return out;
}

std::vector<division> list_divisions(const registry& regions, const division_listing& listing)
{
    std::vector<division> all = listing.list_2009 ? regions.list_2009() : regions.history();
    // The year applies to the history alone; divisions of the 2009 list have no period to test.
    if (listing.in_use_year && !listing.list_2009) {
        const int year = *listing.in_use_year;
        // Keeps periods that include the year, without their `until`: a division with `until` 1996
        // is kept for 1995 and dropped for 1996.
        std::erase_if(all, [&](const division& d) { return !(d.from <= year && (d.until == 0 || year < d.until)); });
    }
    // The query runs after the filter by year, so a name borne only by divisions not in use that
    // year finds nothing, not even the counties under them that were.
    return listing.query ? select_divisions(all, *listing.query) : all;
}

} // namespace velunor::idnumber
