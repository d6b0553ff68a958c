// Checking numbers: the examples decoded exactly, invalid numbers with every reason, the region rules; each
// kind of number and its near misses, what each decodes to, nationalities by code and name, the faults' names.
#include "check.hpp"

#include <string>

#include <gtest/gtest.h>

#include "kinds.hpp"
#include "layout.hpp"
#include "nationality.hpp"

using namespace velunor::idnumber;

namespace {

const registry& regions = registry::instance();
constexpr civil_date as_of{2026, 12, 21};

check_result check(std::string_view number, region_rule rule = region_rule::strict)
{
    return check_number(number, {as_of, rule}, regions);
}

// A body of 17 characters with its right check character, so that a case fails only for what it means to.
std::string with_check(const std::string& body)
{
    return body + check_character(body.c_str());
}

// The same with a check character that is not the right one.
std::string with_wrong_check(const std::string& body)
{
    return body + (check_character(body.c_str()) == '0' ? '1' : '0');
}

std::string codes_of(std::uint16_t reasons)
{
    std::string out;
    for (reason r : all_reasons)
        if (reasons & r)
            out.append(out.empty() ? "" : ";").append(reason_code(r));
    return out;
}

} // namespace

TEST(idnumber_check_test, the_standards_example_and_the_pages_worked_example_decode_exactly)
{
    const check_result a = check("11010519491231002X");
    ASSERT_TRUE(a.valid()) << codes_of(a.reasons);
    EXPECT_EQ(std::string(a.number.data(), 18), "11010519491231002X");
    EXPECT_EQ(a.code, 110105u);
    EXPECT_EQ(a.birth, (civil_date{1949, 12, 31}));
    EXPECT_EQ(age_on(a.birth, as_of), 76);
    EXPECT_EQ(a.sequence, 2);
    EXPECT_FALSE(a.male());
    EXPECT_EQ(a.right_check, 'X');
    EXPECT_EQ(a.notes, 0);
    const division da = regions.describe(*a.entry, a.birth.year, as_of.year);
    EXPECT_EQ(da.province, "北京市");
    EXPECT_EQ(da.prefecture, "");
    EXPECT_EQ(da.county, "朝阳区");

    const check_result b = check("42011119870605174X");
    ASSERT_TRUE(b.valid()) << codes_of(b.reasons);
    EXPECT_EQ(b.birth, (civil_date{1987, 6, 5}));
    EXPECT_EQ(b.sequence, 174);
    EXPECT_FALSE(b.male());
    const division db = regions.describe(*b.entry, b.birth.year, as_of.year);
    EXPECT_EQ(std::string(db.province) + std::string(db.prefecture) + std::string(db.county), "湖北省武汉市洪山区");
}

TEST(idnumber_check_test, invalid_numbers_with_every_reason_that_applies)
{
    struct case_t {
        std::string number;
        const char* reasons;
    } cases[] = {
        {"", "length"},
        {"1234", "length"},
        {"11010519491231002", "length"},
        {"11010519491231002XX", "length"},
        {"1101051949123100２X", "character"}, // 18 characters, one a full-width digit
        {"1101051949123100２２X", "length"},
        {"11010519491231002Y", "character"},
        {"1101051949123100X2", "character"}, // X only last
        {"A1010519491231002X", "character"}, // the region cannot be read; the date can
        {"110105194912A1002X", "character"}, // the date cannot be read; the region can
        {"11010519491231002X ", "length"},
        {with_check("11010519900231002"), "date"}, // 31 February
        {with_check("11010519000229002"), "date"}, // 1900 is a common year
        {with_check("11010520270101002"), "future"},
        {with_check("11010520261222002"), "future"}, // the day after the as-of date
        {with_check("88999919900101002"), "region"},
        {with_check("44010019900101002"), "region"}, // 广州市 has districts
        {with_check("44000019900101002"), "region"}, // a province
        {with_check("11010020000101002"), "region"}, // 2009-list group code
        {with_check("11010320120101002"), "region"}, // 崇文区, abolished 2010, before the birth
        {"110105194912310021", "check_character"},
        {"110105199002310021", "date;check_character"},
        {with_wrong_check("88999920270101002"), "future;region;check_character"},
        {"11010549123100X", "character"}, // 15 characters, no X at all
        {"110105490231002", "date"},
    };
    for (const auto& c : cases) {
        const check_result r = check(c.number);
        EXPECT_EQ(codes_of(r.reasons), c.reasons) << c.number;
    }
}

TEST(idnumber_check_test, a_near_miss_of_the_wrong_length_decodes_as_far_as_it_reads)
{
    // What a row gives: kind, code, place, birth date, sequence and sex, nationality; "" for each one absent.
    const auto decoded = [](const check_result& r, const check_options& options) {
        const division d = named_place(r, options, regions);
        char date[10];
        format_iso_date(r.birth, date);
        std::string out(kind_code(r.number_kind));
        out += '|';
        if (r.has_code)
            out += std::to_string(r.number_kind == kind::foreign_2023 ? r.office_code() : r.code);
        out.append("|").append(d.province).append(d.prefecture).append(d.county).append("|");
        if (r.has_date)
            out.append(date, 10);
        out += '|';
        if (r.has_sequence)
            out.append(std::to_string(r.sequence)).append(r.male() ? " male" : " female");
        out += '|';
        if (r.nation())
            out += r.nation()->alpha_3;
        return out;
    };
    struct case_t {
        std::string input;
        const char* decoded;
    } cases[] = {
        // The 18-character layout one short (its check character lost) or one long: the first 17 are read.
        {"11010519491231002", "resident|110105|北京市朝阳区|1949-12-31|2 female|"},
        {"1101051949123100311", "resident|110105|北京市朝阳区|1949-12-31|3 male|"},
        {"11010519491231002XX", "resident|110105|北京市朝阳区|1949-12-31|2 female|"},
        {"81000019911224006", "permit-hk|810000|香港特别行政区|1991-12-24|6 female|"},
        {"94439219700101002", "foreign-2023|440000|广东省|1970-01-01|2 female|JPN"},
        // Only what the characters read: no calendar date, a sequence with a letter, a date past the as-of
        // date and a code out of use with no reason but the length; a character past ASCII ends the reading.
        {"11010519490231002", "resident|110105|北京市朝阳区||2 female|"},
        {"110105194912310A2", "resident|110105|北京市朝阳区|1949-12-31||"},
        {"11010520301231002", "resident|110105|北京市朝阳区|2030-12-31|2 female|"},
        {"88999919900101002", "resident|889999||1990-01-01|2 female|"},
        {"11010519491231é02", "resident|110105|北京市朝阳区|1949-12-31||"},
        // The 15-character layout one short or long, and a 2017 foreigner's nationality.
        {"11010549123100", "resident-15|110105|北京市朝阳区|1949-12-31||"},
        {"1101054912310021", "resident-15|110105|北京市朝阳区|1949-12-31|2 female|"},
        {"USA1100850315001", "foreign-2017|||||USA"},
        // No near miss: its first six characters are not a layout's, or it is two characters off.
        {"A1010519491231002", "|||||"},
        {"USA11008503150012", "|||||"},
        {"11010519491231002XXX", "|||||"},
        {"１１０１０５１９４９１２３１００２", "|||||"}, // full-width digits, unless compacted
    };
    for (const case_t& c : cases)
        for (const region_rule rule : {region_rule::strict, region_rule::off}) {
            SCOPED_TRACE(c.input);
            const check_options options{as_of, rule};
            const check_result r = check_number(c.input, options, regions);
            EXPECT_EQ(r.reasons, reason_length);
            EXPECT_EQ(decoded(r, options), c.decoded);
            EXPECT_FALSE(r.has_number);
            EXPECT_EQ(r.right_check, 0);
            EXPECT_EQ(r.notes, 0);
        }
    const check_options compacted{as_of, region_rule::strict, true};
    const check_result typed = check_number("１１０１０５ １９４９１２３１ ００２", compacted, regions);
    EXPECT_EQ(typed.reasons, reason_length);
    EXPECT_EQ(decoded(typed, compacted), "resident|110105|北京市朝阳区|1949-12-31|2 female|");
}

TEST(idnumber_check_test, the_right_check_character_is_given_with_the_wrong_one)
{
    const check_result r = check("110105194912310021");
    EXPECT_EQ(r.right_check, 'X');
    EXPECT_EQ(reason_message(reason_check_character, "110105194912310021", r, {as_of, region_rule::strict}),
              "wrong check character: 1, the right one is X");
}

TEST(idnumber_check_test, lowercase_x_and_the_fifteen_character_layout_are_read_and_said)
{
    const check_result lower = check("11010519491231002x");
    EXPECT_TRUE(lower.valid());
    EXPECT_EQ(lower.notes, note_lowercase_x);
    EXPECT_EQ(std::string(lower.number.data(), 18), "11010519491231002X");

    const check_result fifteen = check("110105491231002");
    EXPECT_TRUE(fifteen.valid()) << codes_of(fifteen.reasons);
    EXPECT_EQ(fifteen.notes, note_fifteen_digit);
    EXPECT_EQ(std::string(fifteen.number.data(), 18), "11010519491231002X");
    EXPECT_EQ(fifteen.birth, (civil_date{1949, 12, 31}));
}

TEST(idnumber_check_test, a_compacted_check_reads_the_number_as_typed_or_pasted)
{
    const check_options compacted{as_of, region_rule::strict, true};
    const std::string emoji = "\U0001f600"; // four bytes
    std::string emojis;
    for (int i = 0; i < 21; ++i)
        emojis += emoji;
    struct case_t {
        std::string input;
        const char* reasons;       // compacted
        const char* plain_reasons; // as given
        const char* message;       // of the first reason, compacted
    } cases[] = {
        {"110105 19491231 002X", "", "length", nullptr},
        {"１１０１０５－１９４９１２３１－００２ｘ", "", "length", nullptr},
        {std::string(100, ' ') + "11010519491231002X", "", "length", nullptr},
        // The messages are the compacted text's: its length, a foreigner's nationality digits.
        {"110105-1949-1231-002", "length", "length", "wrong length: 17 characters, not 18 or 15"},
        {"944 999 19700101 0021", "nationality", "length", "nationality 999 is no ISO 3166-1 code"},
        {"９４４１５６１９７００１０１００２８", "china_nationality", "character",
         "nationality 156 is China, no foreigner's"},
        // Longer than any number's room once compacted: counted all the same.
        {std::string(81, '1'), "length", "length", "wrong length: 81 characters, not 18 or 15"},
        {"１１０１０５１９４９１２３１００２Ｙ", "character", "character", nullptr}, // Ｙ is no X
        {emojis, "length", "length", "wrong length: 21 characters, not 18 or 15"},
        // Bytes that are no UTF-8 count as no character: 18 characters in a long text, read as a number's.
        {"110105 1949" + std::string(100, '\xaf') + "1231002X", "character", "length", nullptr},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.input);
        const check_result r = check_number(c.input, compacted, regions);
        EXPECT_EQ(codes_of(r.reasons), c.reasons);
        EXPECT_EQ(codes_of(check(c.input).reasons), c.plain_reasons);
        if (c.message) {
            ASSERT_NE(r.reasons, 0);
            reason first = reason_length;
            for (reason each : all_reasons)
                if (r.reasons & each) {
                    first = each;
                    break;
                }
            EXPECT_EQ(reason_message(first, c.input, r, compacted), c.message);
        }
    }
    const check_result x = check_number("１１０１０５ １９４９１２３１ ００２ｘ", compacted, regions);
    EXPECT_EQ(x.notes, note_lowercase_x);
    EXPECT_EQ(std::string(x.number.data(), 18), "11010519491231002X");

    tally t;
    tally_lines("110105 19491231 002X\r\n110105-491231-002\n1 2\n", compacted, regions, t);
    EXPECT_EQ(t.total, 3u);
    EXPECT_EQ(t.valid, 2u);
}

TEST(idnumber_check_test, region_rules_across_the_history)
{
    struct case_t {
        const char* body; // 17 characters; the check character is added
        bool strict, known;
    } cases[] = {
        {"11010519491231002", true, true},  // in use throughout
        {"11010320050101002", true, true},  // 崇文区, born while in use
        {"11010320120101002", false, true}, // born after it went out of use in 2010
        {"11011920000101002", true, true},  // 延庆区, new in 2015: in use from the birth year to the as-of date
        {"11022920160101002", false, true}, // 延庆县, gone in 2015
        {"41900119880101002", true, true},  // 419001 reused: 义马市 1987-1989, 济源市 from 1996
        {"44190019900101002", true, true},  // 441900 东莞市, a prefecture that carries numbers
        {"46030020210101002", false, true}, // 三沙市 after its districts came in 2020
        {"46030020150101002", true, true},   {"44010019900101002", false, true}, // 广州市 itself, any level under known
        {"11010019900101002", false, true},                                      // 110100, only in the 2009 list
        {"88999919900101002", false, false},
    };
    for (const auto& c : cases) {
        const std::string number = with_check(c.body);
        EXPECT_EQ(check(number, region_rule::strict).valid(), c.strict) << number << " strict";
        EXPECT_EQ(check(number, region_rule::known).valid(), c.known) << number << " known";
        EXPECT_TRUE(check(number, region_rule::off).valid()) << number << " off";
    }
}

TEST(idnumber_check_test, the_as_of_date_moves_the_region_rule_and_the_future)
{
    const std::string yanqing = with_check("11011920000101002"); // 延庆区 from 2015
    EXPECT_FALSE(check_number(yanqing, {{2014, 6, 1}, region_rule::strict}, regions).valid());
    EXPECT_TRUE(check_number(yanqing, {{2015, 6, 1}, region_rule::strict}, regions).valid());
    const std::string born = with_check("11010520261221002");
    EXPECT_TRUE(check_number(born, {{2026, 12, 21}, region_rule::strict}, regions).valid());
    EXPECT_EQ(check_number(born, {{2026, 12, 20}, region_rule::strict}, regions).reasons, reason_future);
}

TEST(idnumber_check_test, tally_counts_lines_of_a_block)
{
    const std::string block = "11010519491231002X\r\n1234\n\n110105194912310021\n110105491231002";
    tally t;
    tally_lines(block, {as_of, region_rule::strict}, regions, t);
    EXPECT_EQ(t.total, 4u);
    EXPECT_EQ(t.valid, 2u);
    EXPECT_EQ(t.by_reason[0], 1u); // length
    EXPECT_EQ(t.by_reason[5], 1u); // check_character

    // A short line whose next line break falls where an 18-character number's would.
    tally short_lines;
    tally_lines("123\n45678901234567\n", {as_of, region_rule::strict}, regions, short_lines);
    EXPECT_EQ(short_lines.total, 2u);

    // The counts of lines of no number's byte length are those of their checks: near misses, characters past
    // ASCII.
    tally each, counted;
    std::string lines;
    for (const char* line : {"11010519491231002", "1101051949123100211", "1101051949123100２X", "11010549123100２",
                             "1101051949123100é", "12"}) {
        lines.append(line).append("\n");
        each.add(check(line));
    }
    tally_lines(lines, {as_of, region_rule::strict}, regions, counted);
    EXPECT_EQ(counted.total, each.total);
    EXPECT_EQ(counted.by_reason, each.by_reason);
    EXPECT_EQ(each.by_reason[1], 2u); // character
}

TEST(idnumber_kinds_test, each_kind_and_its_near_misses_get_the_reasons_check_gives)
{
    struct case_t {
        std::string number;
        const char* kind;
        const char* strict; // the reasons under --regions strict (the default)
        const char* known;  // ... under known
        const char* off;    // ... under off
    } cases[] = {
        {"11010519491231002X", "resident", "", "", ""},
        {with_check("11010519000101002"), "resident", "", "", ""}, // the earliest birth date
        {with_check("11010518991231002"), "resident", "early", "early", "early"},
        {with_check("21142200000802573"), "resident", "early", "early", "early"},
        {"110105491231002", "resident-15", "", "", ""},
        {with_check("71000019900101002"), "resident", "unissued_region", "unissued_region", ""},
        {with_wrong_check("71000019900101002"), "resident", "check_character;unissued_region",
         "check_character;unissued_region", "check_character"},
        {"710000900101002", "resident-15", "unissued_region", "unissued_region", ""},
        // A Hong Kong resident born before 1997 carries 810000 all the same; 830000 is no code of the history.
        {with_check("81000019600101002"), "permit-hk", "", "", ""},
        {with_check("82000019990101001"), "permit-mo", "", "", ""},
        {with_check("83000019941231003"), "permit-tw", "", "", ""},
        {with_wrong_check("81000019940101002"), "permit-hk", "check_character", "check_character", "check_character"},
        {with_check("83000019900231003"), "permit-tw", "date", "date", "date"},
        {with_check("82000020270101001"), "permit-mo", "future", "future", "future"},
        {with_check("81000018990101002"), "permit-hk", "early", "early", "early"},
        // 2023 edition: 9, the office's province, the nationality, the date, the sequence, MOD 11-2.
        {with_check("91184019850315001"), "foreign-2023", "", "", ""},
        {with_check("94439219700101002"), "foreign-2023", "", "", ""}, // Guangdong, Japan
        {with_check("96580019851231002"), "foreign-2023", "", "", ""}, // Xinjiang, Ukraine
        {with_check("91115619850315001"), "foreign-2023", "china_nationality", "china_nationality",
         "china_nationality"},
        {with_check("91199919850315001"), "foreign-2023", "nationality", "nationality", "nationality"},
        {with_check("97184019850315001"), "foreign-2023", "region", "region", ""}, // 71 is no office's province
        {with_check("91984019850315001"), "foreign-2023", "region", "region", ""}, // no province 19
        {with_check("96684019850315001"), "foreign-2023", "region", "region", ""}, // past 65
        {with_check("91184019850229001"), "foreign-2023", "date", "date", "date"},
        {with_check("91184020270101001"), "foreign-2023", "future", "future", "future"},
        {with_wrong_check("91184019850315001"), "foreign-2023", "check_character", "check_character",
         "check_character"},
        {"9118401985A315001X", "foreign-2023", "character", "character", "character"},
        // 2017 edition: alpha-3 and twelve digits, of which only the nationality is read, so never valid.
        {"USA110085031500", "foreign-2017", "unverifiable", "unverifiable", "unverifiable"},
        {"YEM999999999999", "foreign-2017", "unverifiable", "unverifiable", "unverifiable"},
        {"CHN110085031500", "foreign-2017", "china_nationality;unverifiable", "china_nationality;unverifiable",
         "china_nationality;unverifiable"},
        {"ZZZ110085031500", "foreign-2017", "nationality;unverifiable", "nationality;unverifiable",
         "nationality;unverifiable"},
        {"USA11008503150X", "foreign-2017", "character;unverifiable", "character;unverifiable",
         "character;unverifiable"},
        // A resident's code begins with 1 to 8 under every rule: a 15-digit 9 is no foreigner's.
        {"910105491220242", "resident-15", "region", "region", "region"},
        {with_check("01010519491231002"), "resident", "region", "region", "region"},
        // Capitals only: read as the 1989 layout, 1908-50-31.
        {"usa110085031500", "resident-15", "character;date", "character;date", "character;date"},
        // Length counts characters, whatever their bytes.
        {"110105202605中", "", "length", "length", "length"},               // 13 characters in 15 bytes
        {"1101051949123100é", "resident", "length", "length", "length"},    // 17 characters in 18 bytes
        {"1101051949123100２X", "", "character", "character", "character"}, // 18 characters in 20 bytes
        {"USA11008503150é", "", "character", "character", "character"},     // 15 characters in 16 bytes
        {"11010519491231002", "resident", "length", "length", "length"},
    };
    for (const auto& c : cases) {
        const auto rule_case = [&](region_rule rule, const char* reasons) {
            const check_result r = check_number(c.number, {as_of, rule}, regions);
            EXPECT_EQ(codes_of(r.reasons), reasons) << c.number << " rule " << static_cast<int>(rule);
            EXPECT_EQ(kind_code(r.number_kind), c.kind) << c.number;
        };
        rule_case(region_rule::strict, c.strict);
        rule_case(region_rule::known, c.known);
        rule_case(region_rule::off, c.off);
    }
}

TEST(idnumber_kinds_test, a_foreign_number_decodes_to_its_office_and_nationality)
{
    const check_result a = check_number(with_check("94439219700101002"), {as_of, region_rule::strict}, regions);
    ASSERT_TRUE(a.valid());
    EXPECT_EQ(a.office_code(), 440000u);
    ASSERT_NE(a.entry, nullptr);
    EXPECT_EQ(regions.describe(*a.entry, 1970, as_of.year).province, "广东省");
    ASSERT_NE(a.nation(), nullptr);
    EXPECT_EQ(std::string(a.nation()->alpha_3) + a.nation()->english + a.nation()->chinese, "JPNJapan日本");
    EXPECT_EQ(a.birth, (civil_date{1970, 1, 1}));
    EXPECT_FALSE(a.male());
    const check_result permit = check_number(with_check("81000019600101002"), {as_of, region_rule::strict}, regions);
    EXPECT_EQ(permit.entry, nullptr);
    EXPECT_EQ(place_of(permit.number_kind).chinese, "香港特别行政区");

    const check_result b = check_number("USA110085031500", {as_of, region_rule::strict}, regions);
    ASSERT_NE(b.nation(), nullptr);
    EXPECT_EQ(b.nation()->numeric, 840);
    EXPECT_FALSE(b.has_number);
    EXPECT_FALSE(b.has_date);
    EXPECT_FALSE(b.has_sequence);
}

TEST(idnumber_kinds_test, the_new_reasons_say_what_is_wrong)
{
    const check_options options{as_of, region_rule::strict};
    struct case_t {
        std::string number;
        reason r;
        const char* message;
    } cases[] = {
        {with_check("11010518991231002"), reason_early, "born before 1900-01-01, the earliest birth date"},
        {with_check("71000019900101002"), reason_unissued_region, "region 710000 is a province that no number carries"},
        {with_check("91199919850315001"), reason_nationality, "nationality 999 is no ISO 3166-1 code"},
        {"ZZZ110085031500", reason_nationality, "nationality ZZZ is no ISO 3166-1 code"},
        {with_check("91115619850315001"), reason_china_nationality, "nationality 156 is China, no foreigner's"},
        {with_check("97184019850315001"), reason_region, "province 71 of the accepting office is no province"},
        {"USA11008503150X", reason_character, "a character that is not a digit after the nationality"},
        {"USA110085031500", reason_unverifiable,
         "a foreigner's number of 2017: its twelve digits follow no published layout, so they cannot be checked"},
        {"910105491220242", reason_region, "region 910105 is no resident's code: those begin with 1 to 8"},
    };
    for (const auto& c : cases) {
        const check_result r = check_number(c.number, options, regions);
        EXPECT_EQ(reason_message(c.r, c.number, r, options), c.message);
    }
}

TEST(idnumber_kinds_test, nationalities_by_numeric_and_alpha_3_code_and_by_name)
{
    struct case_t {
        const char* text;
        int numeric; // 0: none
    } cases[] = {
        {"840", 840},
        {"004", 4},
        {"4", 4},
        {"usa", 840},
        {"USA", 840},
        {"美国", 840},
        {"United States", 840},
        {"united states", 840},
        {"日本", 392},
        {"CHN", 156},
        {"999", 0},
        {"0", 0},
        {"Narnia", 0},
        {"", 0},
        {"8400", 0},
    };
    for (const auto& c : cases) {
        const auto n = resolve_nationality(c.text);
        if (c.numeric == 0) {
            EXPECT_FALSE(n) << c.text;
            continue;
        }
        ASSERT_TRUE(n) << c.text << ": " << n.error();
        EXPECT_EQ(n.value()->numeric, c.numeric) << c.text;
    }
    EXPECT_EQ(find_nationality(std::string_view("GBR"))->numeric, 826);
    EXPECT_EQ(find_nationality(1000), nullptr);
    EXPECT_EQ(find_nationality(-1), nullptr);
    // The table rises by numeric code, each code once.
    for (std::size_t i = 1; i < table::nationality_count; ++i)
        EXPECT_LT(table::nationalities[i - 1].numeric, table::nationalities[i].numeric);
}

TEST(idnumber_kinds_test, kinds_and_faults_read_back_from_their_codes)
{
    for (kind k : all_kinds)
        EXPECT_EQ(parse_kind(kind_code(k)), k);
    for (fault f : all_faults)
        EXPECT_EQ(parse_fault(fault_code(f)), f);
    EXPECT_FALSE(parse_kind("resident_15"));
    const auto faults = parse_faults("date,check,date");
    ASSERT_TRUE(faults);
    EXPECT_EQ(faults.value(), (std::vector<fault>{fault::date, fault::check}));
    EXPECT_FALSE(parse_faults("date,,check"));
    EXPECT_EQ(parse_faults("date,bogus").error(), "no fault is named 'bogus'");
}
