// Masking: the words of a keep and a key file, and what a masker makes of numbers and near misses.
#include "mask.hpp"

#include "check.hpp"
#include "layout.hpp"
#include "make.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <mbedtls/sha256.h>
#include <sys/resource.h>

using namespace velunor::idnumber;

// The round trip compares parsed keeps, not texts: "sex,year,province" must give the same keep as
// "province,year,sex", whatever order keep_list writes. The nationality column is true in each row
// but "none", since the words never name it and parse_keep has to set it from the list alone.
TEST(idnumber_mask_test, keep_lists_are_read_and_written_back)
{
    struct case_t {
        std::string list;
        keep_place place;
        keep_time time;
        bool sex, nationality;
    } cases[] = {
        {"province,year,sex", keep_place::province, keep_time::year, true, true},
        {"sex,year,province", keep_place::province, keep_time::year, true, true},
        {"region,date", keep_place::region, keep_time::date, false, true},
        {"prefecture", keep_place::prefecture, keep_time::none, false, true},
        {"month,sex", keep_place::none, keep_time::month, true, true},
        {"decade", keep_place::none, keep_time::decade, false, true},
        {"sex", keep_place::none, keep_time::none, true, true},
        {"none", keep_place::none, keep_time::none, false, false},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.list);
        const auto read = parse_keep(c.list);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read.value(), (mask_keep{c.place, c.time, c.sex, c.nationality}));
        // keep_list leaves nationality out of its text, so this second parse also shows that
        // leaving it out loses nothing: it comes back true for a list such as "sex" and false for
        // "none".
        const auto again = parse_keep(keep_list(read.value()));
        ASSERT_TRUE(again);
        EXPECT_EQ(again.value(), read.value());
    }
}

// The rows cover the ways a list goes wrong: two words for one part, a word repeated, none beside
// another word on either side, an empty item (the whole list, or what follows a trailing comma),
// and a word that is unknown or in the wrong case.
TEST(idnumber_mask_test, keep_lists_that_say_two_things_or_nothing_are_refused)
{
    struct case_t {
        std::string list, message;
    } cases[] = {
        {"province,region", "at most one of region, prefecture, province: 'region'"},
        {"year,date", "at most one of date, month, year, decade: 'date'"},
        {"sex,sex", "sex is named twice"},
        {"none,sex", "none is named alone"},
        {"sex,none", "none is named alone"},
        {"", "nothing to keep is named ''"},
        {"province,", "nothing to keep is named ''"},
        {"Province", "nothing to keep is named 'Province'"},
        {"county", "nothing to keep is named 'county'"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.list);
        const auto read = parse_keep(c.list);
        ASSERT_FALSE(read);
        // Just the beginning is compared, so a message may go on after the part that names the
        // fault.
        EXPECT_TRUE(read.error().starts_with(c.message)) << read.error();
    }
}

TEST(idnumber_mask_test, key_files_hold_64_hex_digits_and_at_most_a_line_break)
{
    // Byte i of this key has the value i, so the expected key is simply its own indexes. The
    // digits mix cases (0a to 0f in lowercase, 1A to 1F in uppercase) to show that both are read.
    const std::string digits = "000102030405060708090a0b0c0d0e0f101112131415161718191A1B1C1D1E1F";
    mask_key expected{};
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<std::uint8_t>(i);
    for (const std::string& content : {digits, digits + "\n", digits + "\r\n"}) {
        const auto key = parse_mask_key(content);
        ASSERT_TRUE(key) << key.error();
        EXPECT_EQ(key.value(), expected);
    }
    // The text form is the lowercase one with LF, even though the digits read above were partly
    // uppercase.
    EXPECT_EQ(mask_key_text(expected), "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\n");

    // Anything else is refused, and the message shows none of the content (the key's digits or its secret
    // neighbours in a file that holds more).
    const std::string refused[] = {digits.substr(1),
                                   digits + "0",
                                   digits + "\n\n",
                                   digits + "\r",
                                   " " + digits,
                                   digits.substr(0, 63) + "g",
                                   digits.substr(0, 62) + "0x",
                                   "password=" + digits,
                                   "",
                                   digits + "\nsecret"};
    for (const std::string& content : refused) {
        SCOPED_TRACE(content);
        const auto key = parse_mask_key(content);
        ASSERT_FALSE(key);
        // "0a0b" is bytes 10 and 11 of the key and stands in each refused content but the empty
        // one, so a message that echoed its input would be caught here. The next two searches do
        // the same for the words around the key.
        EXPECT_EQ(key.error().find("0a0b"), std::string::npos);
        EXPECT_EQ(key.error().find("secret"), std::string::npos);
        EXPECT_EQ(key.error().find("password"), std::string::npos);
        EXPECT_TRUE(key.error().starts_with("a key file holds 64 hexadecimal digits")) << key.error();
    }
}

namespace {

const registry& regions = registry::instance();
// The last birth date that the 2024 edition's classes hold. Numbers are made as of this day where
// their pseudonyms must stay within those classes.
constexpr civil_date edition_end{2024, 12, 31};
// A fixed day instead of the clock's, so results do not change with the day of the run. It lies
// after edition_end on purpose: births between the two are valid numbers outside the edition's
// classes.
constexpr civil_date today{2027, 1, 3};

// The bytes count up from first, so test_key(1) differs from test_key() in each byte. The
// committed pseudonyms further down were made with test_key(), and changing its bytes breaks them
// all.
mask_key test_key(std::uint8_t first = 0)
{
    mask_key key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(first + i);
    return key;
}

// A keep of nullopt leaves options.keep unset, which selects each kind's default; "none" is
// different and keeps nothing beside the kind. Small classes are allowed unless the caller says
// otherwise, because many keeps tested here have classes under a million.
masker make_masker(std::optional<std::string_view> keep, std::string_view tweak = {}, bool small = true,
                   mask_key key = test_key())
{
    mask_options options;
    options.tweak = tweak;
    if (keep)
        options.keep = parse_keep(*keep).value();
    options.allow_small_domain = small;
    options.as_of = today;
    auto made = masker::create(key, options, regions);
    // EXPECT and not ASSERT: a failed ASSERT returns without a value, which a function that
    // returns a masker cannot do.
    EXPECT_TRUE(made) << made.error();
    return std::move(made).value();
}

// Numbers of every kind, made by the library's make as of the edition's last day (a 15-digit number from a
// resident born 19YY: its code, YYMMDD and sequence).
std::vector<std::string> made_numbers(std::uint64_t count, std::optional<std::string> invalid = {})
{
    // Without a fault the result holds six times count numbers: count for each of the five kinds
    // listed, then count of 15 digits. With a fault the 15-digit ones are left out, since cutting
    // a faulty 18-digit number need not leave the same fault.
    std::vector<std::string> out;
    for (std::string kind : {"resident", "permit-hk", "permit-mo", "permit-tw", "foreign-2023"}) {
        make_request request;
        request.kind = kind;
        request.count = count;
        request.seed = 36;
        request.born = "1900..2024";
        request.invalid = invalid;
        auto plan = plan_make(request, edition_end, regions);
        EXPECT_TRUE(plan) << plan.error();
        for (std::uint64_t i = 0; i < count; ++i)
            out.emplace_back(plan.value().number(i).text());
    }
    make_request request;
    request.count = count;
    request.seed = 15;
    // A 15-digit number has two digits for its year and stands for 19YY, so births outside 1900 to
    // 1999 could not be written in it.
    request.born = "1900..1999";
    request.codes = code_set::list_2009;
    auto plan = plan_make(request, edition_end, regions);
    EXPECT_TRUE(plan) << plan.error();
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::string n(plan.value().number(i).text());
        if (!invalid)
            out.push_back(n.substr(0, 6) + n.substr(8, 9));
    }
    return out;
}

check_result checked(std::string_view number, const civil_date& as_of)
{
    // Inputs and pseudonyms are checked under one rule and one registry, so two results can differ
    // only through the number or the as-of day.
    return check_number(number, {as_of, region_rule::strict}, regions);
}

// The parts a keep names, as text: "44 1990 1" for province,year,sex.
std::string kept_parts(const check_result& r, const mask_keep& keep)
{
    // The kind comes first in the text, so comparing two of these texts also compares the kinds.
    std::string out = std::string(kind_code(r.number_kind)) + " ";
    // A foreigner's code is 9, two digits of province and three of nationality: 911840 / 1000 is
    // 911, and 911 % 100 leaves province 11.
    const std::uint32_t code = r.number_kind == kind::foreign_2023 ? r.code / 1000 % 100 : r.code;
    // A foreigner's code names no place finer than a province, so prefecture and region are
    // compared as province for that kind. A keep without a place stays without one.
    switch (r.number_kind == kind::foreign_2023 && keep.place != keep_place::none ? keep_place::province : keep.place) {
    case keep_place::province:
        out += std::to_string(r.number_kind == kind::foreign_2023 ? code : code / 10000);
        break;
    case keep_place::prefecture:
        // The code's digits are cut from the right: 110105 gives prefecture 1101 here and province
        // 11 above.
        out += std::to_string(code / 100);
        break;
    case keep_place::region:
        out += std::to_string(code);
        break;
    case keep_place::none:
        break;
    }
    out += " ";
    switch (keep.time) {
    case keep_time::decade:
        // Integer division names the decade: 1990 to 1999 all give 199.
        out += std::to_string(r.birth.year / 10);
        break;
    case keep_time::year:
        out += std::to_string(r.birth.year);
        break;
    case keep_time::month:
        out += std::to_string(r.birth.year * 100 + r.birth.month);
        break;
    case keep_time::date:
        // Year, month and day are joined as decimal digits: 5 January 1990 gives 19900105. The
        // month case above works alike and gives 199001.
        out += std::to_string(r.birth.year * 10000 + r.birth.month * 100 + r.birth.day);
        break;
    case keep_time::none:
        break;
    }
    out += keep.sex ? (r.male() ? " male" : " female") : "";
    // nation() is tested before use because it can be null. The nationality is in the text only
    // when the keep holds it, so under "none" two nationalities compare as equal.
    if (keep.nationality && r.nation())
        out += std::string(" ") + r.nation()->alpha_3;
    return out;
}

} // namespace

// For each of the eight keeps, 900 numbers (150 of each of six kinds) are masked, checked and
// unmasked. The kept parts are read back from the pseudonym by the ordinary checker, so the test
// does not lean on the masker's own view of what it kept.
TEST(idnumber_mask_test, valid_numbers_of_every_kind_and_keep_mask_to_valid_numbers_with_the_kept_parts)
{
    const std::vector<std::string> numbers = made_numbers(150);
    for (std::string_view keep : {"province,year,sex", "region,date,sex", "prefecture,month", "decade", "sex", "none",
                                  "region", "province,date"}) {
        SCOPED_TRACE(keep);
        const masker m = make_masker(keep);
        std::string out, back;
        for (const std::string& number : numbers) {
            SCOPED_TRACE(number);
            // The input has to be valid first, or the masked outcome expected next would not apply
            // to it.
            ASSERT_TRUE(checked(number, edition_end).valid());
            ASSERT_EQ(m.mask(number, out), mask_outcome::masked);
            const check_result in = checked(number, edition_end);
            // The edition's last day is the strict one: an input born by then must not get a
            // pseudonym born later. The masker's own as-of day and a far one show that validity
            // does not lapse as time passes.
            for (const civil_date& as_of : {edition_end, today, civil_date{2100, 1, 1}}) {
                const check_result r = checked(out, as_of);
                ASSERT_TRUE(r.valid()) << out << " as of " << as_of.year;
                EXPECT_EQ(kept_parts(r, m.keep_of(r.number_kind)), kept_parts(in, m.keep_of(in.number_kind)));
            }
            EXPECT_EQ(m.unmask(out, back), mask_outcome::masked);
            EXPECT_EQ(back, number);
        }
    }
}

TEST(idnumber_mask_test, another_key_or_tweak_changes_almost_every_pseudonym)
{
    const std::vector<std::string> numbers = made_numbers(100);
    const masker plain = make_masker(std::nullopt), tweaked = make_masker(std::nullopt, "orders.customer_id"),
                 other_key = make_masker(std::nullopt, {}, true, test_key(1));
    // Coincidences are counted, not forbidden. Masking permutes a class, so a number may map to
    // itself, and two different permutations may agree on a number by chance.
    std::size_t same_tweak = 0, same_key = 0, same_self = 0;
    std::string a, b, c;
    for (const std::string& number : numbers) {
        plain.mask(number, a);
        tweaked.mask(number, b);
        other_key.mask(number, c);
        same_tweak += a == b;
        same_key += a == c;
        same_self += a == number;
    }
    // A class of millions: a coincidence is a few in a million.
    EXPECT_LE(same_tweak, 1u);
    EXPECT_LE(same_key, 1u);
    EXPECT_LE(same_self, 1u);
    // And the same masker, made again, masks the same way.
    const masker again = make_masker(std::nullopt);
    for (const std::string& number : numbers) {
        plain.mask(number, a);
        again.mask(number, b);
        EXPECT_EQ(a, b);
    }
}

// Unmasking sees just the pseudonym and has to take the path that masking took. So the kind and,
// where the layout allows, the reasons must survive, and the outcome must be near_miss in both
// directions.
TEST(idnumber_mask_test, near_misses_keep_their_kind_and_fault_and_come_back)
{
    const masker m = make_masker(std::nullopt);
    std::string out, back;
    for (std::string faults :
         {"check", "date", "early", "region", "period", "length", "character", "nationality", "china", "future"}) {
        SCOPED_TRACE(faults);
        std::vector<std::string> numbers;
        for (std::string kind : {"resident", "permit-hk", "permit-mo", "permit-tw", "foreign-2023"}) {
            make_request request;
            request.kind = kind;
            request.count = 40;
            request.seed = 11;
            request.invalid = faults;
            auto plan = plan_make(request, today, regions);
            if (!plan)
                continue; // a fault the kind cannot carry
            for (std::uint64_t i = 0; i < request.count; ++i)
                numbers.emplace_back(plan.value().number(i).text());
        }
        // Kinds that cannot carry a fault are skipped above; this keeps a fault that no kind can
        // carry from passing with nothing tested.
        ASSERT_FALSE(numbers.empty());
        for (const std::string& number : numbers) {
            SCOPED_TRACE(number);
            EXPECT_EQ(m.mask(number, out), mask_outcome::near_miss);
            EXPECT_NE(out, number);
            // Both are read as of the masker's own as_of. Another day could turn a birth in the
            // future into a valid one and change the reasons.
            const check_result in = checked(number, today), r = checked(out, today);
            // A number's layout keeps every reason; a stray character or a wrong length keeps its own, while
            // the digits around it, mapped in place, may bring others or lose them.
            if (faults == "character" || faults == "length")
                EXPECT_NE(r.reasons & reason_of(*parse_fault(faults)), 0) << out;
            else
                EXPECT_EQ(r.reasons, in.reasons) << out;
            EXPECT_EQ(r.number_kind, in.number_kind) << out;
            EXPECT_EQ(m.unmask(out, back), mask_outcome::near_miss);
            EXPECT_EQ(back, number);
        }
    }
}

TEST(idnumber_mask_test, fifteen_digit_near_misses_stay_fifteen_digits_with_their_reasons)
{
    const masker m = make_masker(std::nullopt);
    std::string out, back;
    // The faults in turn: a code starting with 99, month 13, 29 February in 1949 (no leap year),
    // the code 710000, all zeros, and a birth date of zeros.
    for (const std::string number : {"990105491231002", "110105491331002", "110105490229002", "710000491231002",
                                     "000000000000000", "110105000000001"}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(m.mask(number, out), mask_outcome::near_miss);
        const check_result in = checked(number, today), r = checked(out, today);
        EXPECT_EQ(r.number_kind, kind::resident_15) << out;
        EXPECT_EQ(r.reasons, in.reasons) << out;
        // Two truths are compared: the code must stay for the number with 710000 and must change
        // for the others. A code that is lost and one that is stuck both fail.
        EXPECT_EQ(out.substr(0, 6) == number.substr(0, 6), number.starts_with("710000")) << out;
        m.unmask(out, back);
        EXPECT_EQ(back, number);
    }
}

TEST(idnumber_mask_test, other_texts_keep_every_character_but_their_digits)
{
    const masker m = make_masker(std::nullopt);
    struct case_t {
        std::string text;
        mask_outcome outcome;
    } cases[] = {
        {"", mask_outcome::passed},
        {"N/A", mask_outcome::passed},
        {"无", mask_outcome::passed},
        {"7", mask_outcome::near_miss},
        {"11010519491231002x", mask_outcome::masked}, // a lowercase x stays one
        {"110105 19491231 002X", mask_outcome::near_miss},
        {"ID: 11010519491231002X;", mask_outcome::near_miss},
        {"USA123456789012", mask_outcome::near_miss}, // a foreigner's number of 2017: its twelve digits
        {"8100001990010100a1", mask_outcome::near_miss},
        {"１１０１０５１９４９１２３１００２Ｘ", mask_outcome::passed}, // full-width digits are no ASCII digits
        {std::string(5000, '9') + "x" + std::string(37, '1'), mask_outcome::near_miss},
        {"\xff\xfe"
         "12345678901234567",
         mask_outcome::near_miss},
    };
    std::string out, back;
    for (const case_t& c : cases) {
        // The trace is cut to 40 bytes because one of the texts is over 5,000 bytes long.
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(m.mask(c.text, out), c.outcome);
        // An ASSERT, since the loop below indexes the original text by positions of the output.
        ASSERT_EQ(out.size(), c.text.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            const bool digit = c.text[i] >= '0' && c.text[i] <= '9';
            EXPECT_EQ(out[i] >= '0' && out[i] <= '9', digit) << i;
            // Index 17 of a valid number is its check character, computed from the other digits.
            // The loop checks just that it stays a digit or a non-digit; the lowercase x itself is
            // checked after the loop.
            if (!digit && !(c.outcome == mask_outcome::masked && i == 17)) {
                EXPECT_EQ(out[i], c.text[i]) << i;
            }
        }
        // The text "7" is left out: a single digit has ten possible images, its own among them.
        if (c.outcome != mask_outcome::passed && c.text.size() > 3) {
            EXPECT_NE(out, c.text);
        }
        EXPECT_EQ(checked(out, today).number_kind, checked(c.text, today).number_kind);
        m.unmask(out, back);
        EXPECT_EQ(back, c.text);
    }
    // The lowercase x is kept on a valid number's pseudonym, which is valid.
    m.mask("11010519491231002x", out);
    EXPECT_EQ(out[17], 'x');
    EXPECT_TRUE(checked(out, today).valid());
}

namespace {

// Every number of a class, masked: all distinct and all in the class.
void expect_bijection(const masker& m, std::uint32_t code, const civil_date& first, const civil_date& last, int parity,
                      std::size_t expected)
{
    // A map from a finite set into itself that never repeats a value reaches each member once. So
    // the helper masks the whole class, checks that each result lies in it, and then looks for
    // repeats. It returns void because ASSERT needs that.
    std::vector<std::uint64_t> seen;
    seen.reserve(expected);
    // Exactly 18 characters with no terminator, so both buffers are passed on as a pointer and a
    // length.
    char number[18], out[18];
    for (std::int64_t day = day_number(first); day <= day_number(last); ++day) {
        const civil_date birth = from_day_number(day);
        // A parity of -1 walks all 1,000 sequences. Parity 0 takes 0, 2, ... 998 and parity 1
        // takes 1, 3, ... 999, the 500 of one sex.
        for (int sequence = parity < 0 ? 0 : parity; sequence < 1000; sequence += parity < 0 ? 1 : 2) {
            compose(code, birth.year, birth.month, birth.day, sequence, number);
            ASSERT_EQ(m.mask_to({number, 18}, out), mask_outcome::masked);
            const check_result r = checked({out, 18}, edition_end);
            ASSERT_TRUE(r.valid()) << std::string_view(out, 18);
            ASSERT_EQ(r.code / 100, code / 100);                 // the class: the kept place...
            ASSERT_TRUE(r.birth >= first && r.birth <= last);    // ... the kept decade ...
            ASSERT_TRUE(parity < 0 || r.sequence % 2 == parity); // ... and the kept sex
            // The first 17 digits identify the number, as the last character follows from them and
            // may be X, which is no digit. Seventeen digits stay below 10^17 and fit 64 bits.
            seen.push_back(std::stoull(std::string(out, 17)));
        }
    }
    // Ties the loops to the size the caller worked out, so a wrong date range or step cannot pass
    // as a smaller class.
    ASSERT_EQ(seen.size(), expected);
    // Sorting puts equal values side by side, which is what adjacent_find looks for; reaching the
    // end means no pseudonym came twice.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

} // namespace

// The sizes are days times sequences. 2020 to 2024 has two leap years: 5 * 365 + 2 = 1,827 days,
// times 1,000. The 1990s also have two: 3,652 days, times 500 for one sex. The 2020s class stops
// at the edition's end, so a pseudonym born in 2025 would fail.
TEST(idnumber_mask_test, whole_classes_of_a_million_numbers_and_more_map_onto_themselves)
{
    // A Hong Kong permit born in the 2020s (to the edition's last day), either sex: 1,827 days of 1,000.
    expect_bijection(make_masker("decade"), 810000, {2020, 1, 1}, {2024, 12, 31}, -1, 1827000);
    // A county's women born in the 1990s: 3,652 days of 500 (a class too small to mask without leave).
    expect_bijection(make_masker("region,decade,sex"), 110105, {1990, 1, 1}, {1999, 12, 31}, 0, 1826000);
}

TEST(idnumber_mask_test, classes_under_a_million_are_refused_unless_allowed_naming_the_smallest)
{
    mask_options options;
    options.as_of = today;
    // The class in words, in English and in Chinese.
    const struct {
        // The expected sizes can be worked out: one region, date and sex leaves the 500 sequences
        // of one parity, and one year and sex of a Hong Kong permit, whose single code adds no
        // choice, leaves 365 * 500 = 182,500, as 1900 was no leap year.
        std::string keep, words, chinese;
    } cases[] = {
        {"region,date,sex", "leaves a class of only 500 numbers (resident, region ", "（resident，区划 "},
        {"province,year,sex", "leaves a class of only 182500 numbers (permit-hk, ", "（permit-hk，1900，单一性别）"},
        {"month", "(permit-hk, ", "（permit-hk，"}};
    for (const auto& [keep, words, chinese] : cases) {
        SCOPED_TRACE(keep);
        options.keep = parse_keep(keep).value();
        options.allow_small_domain = false;
        const auto refused = masker::create(test_key(), options, regions);
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().find(words), std::string::npos) << refused.error();
        EXPECT_TRUE(refused.error().starts_with("keeping ")) << refused.error();
        EXPECT_NE(refused.error(language::chinese).find(chinese), std::string::npos)
            << refused.error(language::chinese);
        // The same keep must pass once small classes are allowed, which shows that size was the
        // sole ground for refusal.
        options.allow_small_domain = true;
        EXPECT_TRUE(masker::create(test_key(), options, regions));
    }
    // Each kind's default keeps classes of a million or more, and says which keep it is.
    options.keep.reset();
    // The loop above leaves this true, so it has to be set back for the defaults to be held to the
    // limit.
    options.allow_small_domain = false;
    EXPECT_TRUE(masker::create(test_key(), options, regions));
    const auto classes = describe_mask_classes(options, regions);
    ASSERT_TRUE(classes);
    std::map<std::string, std::string> defaults;
    for (const mask_classes& c : classes.value()) {
        EXPECT_GE(c.smallest, 1000000u) << kind_code(c.number_kind);
        EXPECT_GE(c.largest, c.smallest);
        defaults[std::string(kind_code(c.number_kind))] = keep_list(c.keep);
    }
    // The permits show how a default is settled. One year of both sexes is at most 366,000
    // numbers, and the short 2020s decade of one sex is 1,827 * 500 = 913,500; both are under a
    // million. The decade with both sexes has 1,827,000 and passes. Comparing the whole map also
    // fixes which kinds are described.
    EXPECT_EQ(defaults, (std::map<std::string, std::string>{{"resident", "province,year,sex"},
                                                            {"resident-15", "province,year,sex"},
                                                            {"permit-hk", "decade"},
                                                            {"permit-mo", "decade"},
                                                            {"permit-tw", "decade"},
                                                            {"foreign-2023", "province,decade"}}));
    options.edition = "2019";
    const auto unknown = masker::create(test_key(), options, regions);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "no edition is named '2019' (known: 2024)");
}

// These births run from the day after the edition's end to the as-of day. They belong to no class
// of the edition, so the whole date is kept, even under defaults that keep just a year or a
// decade.
TEST(idnumber_mask_test, numbers_born_after_the_edition_keep_their_birth_date)
{
    const masker m = make_masker(std::nullopt);
    std::string out, back;
    for (std::string kind : {"resident", "permit-mo", "foreign-2023"}) {
        make_request request;
        request.kind = kind;
        request.count = 200;
        request.seed = 25;
        request.born = "2025-01-01..2027-01-03";
        const auto plan = plan_make(request, today, regions);
        ASSERT_TRUE(plan) << plan.error();
        std::size_t same = 0;
        for (std::uint64_t i = 0; i < request.count; ++i) {
            const std::string number(plan.value().number(i).text());
            SCOPED_TRACE(number);
            EXPECT_EQ(m.mask(number, out), mask_outcome::masked);
            same += out == number; // a foreigner's class of one office, nationality and day holds 1,000
            const check_result r = checked(out, today);
            EXPECT_TRUE(r.valid());
            EXPECT_EQ(r.birth, checked(number, today).birth); // never after the day of masking
            m.unmask(out, back);
            EXPECT_EQ(back, number);
        }
        // Some inputs may map to themselves in such small classes: 200 numbers in classes of 1,000
        // give about 0.2 on average, so 4 leaves ample room for chance.
        EXPECT_LE(same, 4u);
    }
    // Born after the as-of date (and after the edition): a near miss whose pseudonym is as far in the future.
    EXPECT_EQ(m.mask("110105202706010013", out), mask_outcome::near_miss);
    // Characters 6 to 13 are the birth date, here 1 June 2027, after the as-of day of 3 January
    // 2027.
    EXPECT_EQ(out.substr(6, 8), "20270601");
}

TEST(idnumber_mask_test, the_2024_edition_is_frozen)
{
    // The digest of the rows the 2024 edition's classes are built from. A change of the division table that
    // alters it alters pseudonyms: keep the 2024 edition as a frozen copy and name the new rows another edition.
    const auto digest = mask_edition_digest("2024", regions);
    ASSERT_TRUE(digest) << digest.error();
    EXPECT_EQ(digest.value(), "3603193aa509a574595c1bedad20201292386b5bf6c9ac12fe8f5de91e09ecd2");
}

TEST(idnumber_mask_test, the_committed_table_of_mask_format_1_holds)
{
    // The path is a macro that has to be defined when this is compiled.
    std::ifstream in(VELUNOR_MASK_TABLE);
    ASSERT_TRUE(in) << VELUNOR_MASK_TABLE;
    // One masker for each pair of keep and tweak, made at its first row and reused. The optional
    // is needed because operator[] default-constructs a missing entry and a masker has no default
    // constructor.
    std::map<std::pair<std::string, std::string>, std::optional<masker>> maskers;
    std::size_t rows = 0;
    std::string out, back;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string keep, tweak, input, pseudonym;
        // Fields are split at tabs, not at blanks, so an input may contain spaces and a tweak may
        // be empty (two tabs in a row).
        std::getline(fields, keep, '\t');
        std::getline(fields, tweak, '\t');
        std::getline(fields, input, '\t');
        std::getline(fields, pseudonym, '\t');
        std::optional<masker>& m = maskers[{keep, tweak}];
        // The word "default" in the first column stands for no keep at all. It is translated here
        // because parse_keep does not list it among its words.
        if (!m)
            m.emplace(make_masker(keep == "default" ? std::nullopt : std::optional<std::string_view>(keep), tweak));
        SCOPED_TRACE(keep + " " + tweak + " " + input);
        m->mask(input, out);
        EXPECT_EQ(out, pseudonym);
        // Unmasks the table's pseudonym, not the one just made, so a failure in one direction does
        // not hide or cause one in the other.
        m->unmask(pseudonym, back);
        EXPECT_EQ(back, input);
        ++rows;
    }
    // Keeps an empty or truncated table from passing with few or no rows compared.
    EXPECT_GT(rows, 100u);
}

namespace {

// A text of `size` bytes, the same on every machine: runs of digits of every length between letters, spaces,
// line breaks and UTF-8, so that runs of 18 digits straddle the other characters.
std::string long_text(std::size_t size)
{
    static constexpr std::string_view others[] = {" ", "-", "\n", "a", "身份证", "X", ";"};
    std::string out;
    out.reserve(size + 16);
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    const auto next = [&] {
        // A linear congruential step that relies on unsigned arithmetic wrapping modulo 2^64. It
        // is written out because the standard library's distributions may give other values on
        // other platforms, and the digests below need the same text everywhere.
        state = state * 6364136223846793005u + 1442695040888963407u;
        // Keeps the upper 31 bits: with a modulus that is a power of two, the low bits of such a
        // generator repeat after short periods.
        return static_cast<std::uint32_t>(state >> 33);
    };
    while (out.size() < size) {
        // Runs have 0 to 39 digits, enough to hold two whole blocks of 18 and part of a third; a
        // run stops early when the text is full.
        for (std::uint32_t digits = next() % 40; digits-- > 0 && out.size() < size;)
            out += static_cast<char>('0' + next() % 10);
        const std::string_view other = others[next() % std::size(others)];
        // A separator is added whole or not at all, so a UTF-8 character is never cut. The rest is
        // filled with dots, which makes the text exactly size bytes: with 4 bytes left, the
        // nine-byte Chinese word gives way to "....".
        if (out.size() + other.size() <= size)
            out += other;
        else
            out += std::string(size - out.size(), '.');
    }
    return out;
}

std::string sha256_hex(std::string_view text)
{
    unsigned char digest[32];
    // The last argument, 0, selects SHA-256; 1 would select SHA-224.
    mbedtls_sha256_ret(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, 0);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        // The high half of the byte goes first, as in usual hexadecimal text. The bytes are
        // unsigned, so the shift gives an index from 0 to 15.
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

std::size_t digit_count(std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

} // namespace

TEST(idnumber_mask_test, texts_of_many_runs_of_digits_keep_their_pseudonyms_and_come_back)
{
    // Pseudonyms as mask format 1 made them when each run's digits were found by a list of every digit's place:
    // texts whose last run has 18, 1 or 17 digits, kinds whose first digits stay, and long texts (by digest).
    const masker m = make_masker(std::nullopt, "notes.body");
    // The first two rows show the blocks: 37 sevens give the same first 36 digits as 36 sevens do,
    // so a later digit does not alter the full blocks before it. The two blocks of one row differ
    // although their input is equal, so a block's place counts too.
    const struct {
        std::string text, pseudonym;
    } cases[] = {
        {std::string(36, '7'), "406802662372531230228278681412999040"},
        {std::string(37, '7'), "4068026623725312302282786814129990402"},
        {std::string(18, '3') + "/" + std::string(17, '4'), "806629613954252746/27431457309275235"},
        {"call 010-6552-7788 or 13800138000, ref 2024/11/05 #441322198906278505 x",
         "call 993-1418-8011 or 88787606001, ref 0393/05/83 #970892492436684814 x"},
        {"8100001990010100a1", "8100009819027087a0"},
        {"9118401990010100a1", "9605566081128053a4"},
        {"9 11840 19900101001", "4 32302 44360797769"},
        {"830000 1990010100 1", "830000 6136206110 7"},
    };
    std::string out, back;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        m.mask(c.text, out);
        EXPECT_EQ(out, c.pseudonym);
        m.unmask(out, back);
        EXPECT_EQ(back, c.text);
    }
    const struct {
        std::size_t size;
        std::string digest;
    } long_cases[] = {{3 << 20, "b2bb53f7a1ab534c15e3d2f67b3b6ffbd036c5dcc2131c2a55593c6e8b94438b"},
                      {(1 << 20) + 5, "f6dca883bcf83367a036cef29d9a8641f36f785f699ed15b335d085ad9d48edb"}};
    // Outputs of megabytes are pinned by digest, since the text itself would be too long to keep
    // here.
    for (const auto& c : long_cases) {
        const std::string text = long_text(c.size);
        SCOPED_TRACE(std::to_string(c.size) + " bytes, " + std::to_string(digit_count(text) % 18) + " digits last");
        EXPECT_EQ(m.mask(text, out), mask_outcome::near_miss);
        EXPECT_EQ(sha256_hex(out), c.digest);
        m.unmask(out, back);
        // A plain comparison inside EXPECT_TRUE, because EXPECT_EQ would print both texts,
        // megabytes long, on a failure.
        EXPECT_TRUE(back == text);
    }
}

TEST(idnumber_mask_test, a_long_text_is_masked_in_room_that_does_not_grow_with_it)
{
    // 8 MB of digits and spaces: a list of every digit's place would take over 100 MB beside the output. The
    // peak of the process's memory is read after the text and its outputs are made, and may not rise by 32 MB.
    const masker m = make_masker(std::nullopt);
    std::string text;
    for (std::uint64_t i = 0; text.size() < (8u << 20); ++i)
        text += std::to_string(i * 7919) + ' ';
    // Filling both strings with zeros writes to their pages now, so their memory is already in the
    // first reading. The calls below use mask_to and unmask_to, which write into this room and
    // allocate no output.
    std::string out(text.size(), '\0'), back(text.size(), '\0');
    rusage before{}, after{};
    // ru_maxrss is a high-water mark that never falls, so the difference of the two readings is
    // how far masking and unmasking pushed the process above its earlier peak.
    getrusage(RUSAGE_SELF, &before);
    m.mask_to(text, out.data());
    m.unmask_to(out, back.data());
    getrusage(RUSAGE_SELF, &after);
    EXPECT_TRUE(back == text);
    // Linux gives ru_maxrss in kilobytes, so 32 << 10 = 32,768 KB is the 32 MB limit.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32 << 10) << "KB";
}
