// Masking: the words of a keep and a key file, and what a masker makes of numbers and near misses.
#include "mask.hpp"

#include "check.hpp"
#include "make.hpp"

#include <string>

#include <gtest/gtest.h>

using namespace velunor::idnumber;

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
        const auto again = parse_keep(keep_list(read.value()));
        ASSERT_TRUE(again);
        EXPECT_EQ(again.value(), read.value());
    }
}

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
        EXPECT_TRUE(read.error().starts_with(c.message)) << read.error();
    }
}

TEST(idnumber_mask_test, key_files_hold_64_hex_digits_and_at_most_a_line_break)
{
    const std::string digits = "000102030405060708090a0b0c0d0e0f101112131415161718191A1B1C1D1E1F";
    mask_key expected{};
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<std::uint8_t>(i);
    for (const std::string& content : {digits, digits + "\n", digits + "\r\n"}) {
        const auto key = parse_mask_key(content);
        ASSERT_TRUE(key) << key.error();
        EXPECT_EQ(key.value(), expected);
    }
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
        EXPECT_EQ(key.error().find("0a0b"), std::string::npos);
        EXPECT_EQ(key.error().find("secret"), std::string::npos);
        EXPECT_EQ(key.error().find("password"), std::string::npos);
        EXPECT_TRUE(key.error().starts_with("a key file holds 64 hexadecimal digits")) << key.error();
    }
}

namespace {

const registry& regions = registry::instance();
constexpr civil_date edition_end{2024, 12, 31};
constexpr civil_date today{2027, 1, 3};

mask_key test_key(std::uint8_t first = 0)
{
    mask_key key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(first + i);
    return key;
}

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
    EXPECT_TRUE(made) << made.error();
    return std::move(made).value();
}

// Numbers of every kind, made by the library's make as of the edition's last day (a 15-digit number from a
// resident born 19YY: its code, YYMMDD and sequence).
std::vector<std::string> made_numbers(std::uint64_t count, std::optional<std::string> invalid = {})
{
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
    return check_number(number, {as_of, region_rule::strict}, regions);
}

// The parts a keep names, as text: "44 1990 1" for province,year,sex.
std::string kept_parts(const check_result& r, const mask_keep& keep)
{
    std::string out = std::string(kind_code(r.number_kind)) + " ";
    const std::uint32_t code = r.number_kind == kind::foreign_2023 ? r.code / 1000 % 100 : r.code;
    switch (r.number_kind == kind::foreign_2023 && keep.place != keep_place::none ? keep_place::province : keep.place) {
    case keep_place::province:
        out += std::to_string(r.number_kind == kind::foreign_2023 ? code : code / 10000);
        break;
    case keep_place::prefecture:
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
        out += std::to_string(r.birth.year / 10);
        break;
    case keep_time::year:
        out += std::to_string(r.birth.year);
        break;
    case keep_time::month:
        out += std::to_string(r.birth.year * 100 + r.birth.month);
        break;
    case keep_time::date:
        out += std::to_string(r.birth.year * 10000 + r.birth.month * 100 + r.birth.day);
        break;
    case keep_time::none:
        break;
    }
    out += keep.sex ? (r.male() ? " male" : " female") : "";
    if (keep.nationality && r.nation())
        out += std::string(" ") + r.nation()->alpha_3;
    return out;
}

} // namespace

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
            ASSERT_TRUE(checked(number, edition_end).valid());
            ASSERT_EQ(m.mask(number, out), mask_outcome::masked);
            const check_result in = checked(number, edition_end);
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
        ASSERT_FALSE(numbers.empty());
        for (const std::string& number : numbers) {
            SCOPED_TRACE(number);
            EXPECT_EQ(m.mask(number, out), mask_outcome::near_miss);
            EXPECT_NE(out, number);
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
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(m.mask(c.text, out), c.outcome);
        ASSERT_EQ(out.size(), c.text.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            const bool digit = c.text[i] >= '0' && c.text[i] <= '9';
            EXPECT_EQ(out[i] >= '0' && out[i] <= '9', digit) << i;
            if (!digit && !(c.outcome == mask_outcome::masked && i == 17)) {
                EXPECT_EQ(out[i], c.text[i]) << i;
            }
        }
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
