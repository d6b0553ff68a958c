// The rows' cells: a valid number, an invalid one and a foreigner's decoded field by field; made numbers and near
// misses; divisions; the words front ends read, with their one message each.
#include "rows.hpp"

#include <string>

#include <gtest/gtest.h>

#include "words.hpp"

using namespace velunor::idnumber;

namespace {

const registry& regions = registry::instance();
constexpr civil_date as_of{2024, 1, 1};

// A row as "name=text" for each field ("name" alone when absent), joined by '|'.
template <class Row>
std::string shown(const Row& row, std::size_t fields)
{
    std::string out;
    for (std::size_t i = 0; i < fields; ++i) {
        const cell c = row.at(i);
        out.append(i > 0 ? "|" : "");
        if (c.present)
            out.append("=").append(c.text);
    }
    return out;
}

std::string check_shown(std::string_view number)
{
    const check_options options{as_of, region_rule::strict};
    const check_result r = check_number(number, options, regions);
    const division place = named_place(r, options, regions);
    return shown(check_row(number, r, options, place), check_fields.size());
}

} // namespace

TEST(idnumber_rows_test, a_checked_number_gives_every_field_in_order)
{
    struct case_t {
        const char* number;
        const char* row;
    } cases[] = {
        {"11010519491231002X",
         "=11010519491231002X|=11010519491231002X|=true|=resident|=|=|=110105|=北京市||=朝阳区||=|"
         "=1949-12-31|=74|=female|=002|=X|||||=北京市朝阳区|=居民身份证|="},
        // Absent where the number carries nothing (no birth date and so no age for 30 February), the messages
        // in the order of the reasons.
        {"110105194902300021", "=110105194902300021|=110105194902300021|=false|=resident|=date;check_character|=|"
                               "=110105|=北京市||=朝阳区||=|||=female|=002|=0|||||=北京市朝阳区|=居民身份证|="
                               "not a calendar date: 1949-02-30;"
                               "wrong check character: 1, the right one is 0"},
        {"1101", "=1101||=false||=length|=||||||=||||||||||||=wrong length: 4 characters, not 18 or 15"},
        // A near miss of the wrong length gives what it reads, with no age for a birth after the as-of date.
        {"11010520240102002", "=11010520240102002||=false|=resident|=length|=|=110105|=北京市||=朝阳区||=|"
                              "=2024-01-02||=female|=002||||||=北京市朝阳区|=居民身份证|="
                              "wrong length: 17 characters, not 18 or 15"},
        // A foreigner's number names its accepting province and its nationality.
        {"944392197001010024",
         "=944392197001010024|=944392197001010024|=true|=foreign-2023|=|=|=440000|=广东省|||"
         "|=|=1970-01-01|=54|=female|=002|=4|=392|=JPN|=日本|=Japan|=广东省|=外国人永久居留身份证|="},
        // A code in use with the successors of part of it, a 15-digit number's 18-character form and its note.
        {"440306491231002",
         "=440306491231002|=440306194912310023|=true|=resident-15|=|=fifteen_digit|=440306|=广东省|"
         "=深圳市|=宝安区||=440309[2016];440311[2018]|=1949-12-31|=74|=female|=002|=3|||||=广东省深圳市宝安区|="
         "居民身份证（15位）|="},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(check_shown(c.number), c.row) << c.number;
    // Integer and boolean cells carry their values as numbers too.
    const check_options options{as_of, region_rule::strict};
    const check_result r = check_number("11010519491231002X", options, regions);
    const division place = named_place(r, options, regions);
    const check_row row("11010519491231002X", r, options, place);
    EXPECT_EQ(row[check_field::age].number, 74);
    EXPECT_EQ(row[check_field::valid].number, 1);
    EXPECT_EQ(row[check_field::valid].type, cell_type::boolean);
    EXPECT_EQ(check_fields[check_table_fields].name, "messages");
}

TEST(idnumber_rows_test, each_kind_gives_its_address_and_chinese_name)
{
    struct case_t {
        const char* number;
        kind k;
        const char* address; // nullptr: absent
        const char* kind_zh;
    } cases[] = {
        {"11010519491231002X", kind::resident, "北京市朝阳区", "居民身份证"},
        {"440306491231002", kind::resident_15, "广东省深圳市宝安区", "居民身份证（15位）"},
        // A prefecture's own code names no county; a code of no place has no address.
        {"440300194912310026", kind::resident, "广东省深圳市", "居民身份证"},
        {"100105194912310021", kind::resident, nullptr, "居民身份证"},
        {"810000199408239341", kind::permit_hk, "香港特别行政区", "港澳居民居住证（香港）"},
        {"820000196001010025", kind::permit_mo, "澳门特别行政区", "港澳居民居住证（澳门）"},
        {"830000196001010021", kind::permit_tw, "台湾地区", "台湾居民居住证"},
        {"944392197001010024", kind::foreign_2023, "广东省", "外国人永久居留身份证"},
        {"CAN440012345678", kind::foreign_2017, nullptr, "外国人永久居留身份证（2017年版）"},
        {"1101", kind::none, nullptr, nullptr},
    };
    for (const case_t& c : cases) {
        const check_options options{as_of, region_rule::strict};
        const check_result r = check_number(c.number, options, regions);
        const division place = named_place(r, options, regions);
        const check_row row(c.number, r, options, place);
        EXPECT_EQ(r.number_kind, c.k) << c.number;
        const cell address = row[check_field::address], kind_zh = row[check_field::kind_zh];
        EXPECT_EQ(address.present, c.address != nullptr) << c.number;
        EXPECT_EQ(address.text, c.address ? c.address : "") << c.number;
        EXPECT_EQ(kind_zh.present, c.kind_zh != nullptr) << c.number;
        EXPECT_EQ(kind_zh.text, c.kind_zh ? c.kind_zh : "") << c.number;
        EXPECT_EQ(kind_zh.text, kind_chinese(c.k)) << c.number;
    }
    // The two come last in the table, before the messages, so that a reader of the columns by place keeps
    // reading them where they were.
    EXPECT_EQ(check_fields[check_table_fields - 2].name, "address");
    EXPECT_EQ(check_fields[check_table_fields - 1].name, "kind_zh");
}

TEST(idnumber_rows_test, a_compacted_row_keeps_its_input_as_it_came_and_tells_of_what_was_checked)
{
    const check_options options{as_of, region_rule::strict, true};
    const std::string input = "944 999 19700101 0021";
    const check_result r = check_number(input, options, regions);
    const division place = named_place(r, options, regions);
    const check_row row(input, r, options, place);
    EXPECT_EQ(row[check_field::input].text, input);
    EXPECT_EQ(row[check_field::number].text, "944999197001010021");
    EXPECT_EQ(row[check_field::reasons].text, "nationality");
    EXPECT_EQ(row[check_field::messages].text, "nationality 999 is no ISO 3166-1 code");
}

TEST(idnumber_rows_test, no_message_holds_the_list_separator)
{
    // Numbers that between them fail for every reason, under the rule that gives each.
    const char* numbers[] = {"1101",
                             "11010519491231002Y",
                             "110105194902300021",
                             "11010520300101001X",
                             "890105194912310020",
                             "210803188405249613",
                             "710000199408230021",
                             "914495199408234589",
                             "914156199408234588",
                             "USA110085031500",
                             "910105491220242"};
    std::uint16_t seen = 0;
    for (const char* number : numbers) {
        const check_options options{as_of, region_rule::strict};
        const check_result r = check_number(number, options, regions);
        seen |= r.reasons;
        for (reason each : all_reasons) {
            if (r.reasons & each) {
                EXPECT_EQ(reason_message(each, number, r, options).find(';'), std::string::npos) << number;
            }
        }
    }
    EXPECT_EQ(reason_list(seen), reason_list(0xffff)); // every reason met
}

TEST(idnumber_rows_test, a_made_number_and_a_near_miss_give_their_fields)
{
    make_request request;
    request.count = 1;
    request.region = "110105";
    request.born = "1990-05-17";
    request.only_sex = sex::female;
    request.seed = 1;
    const auto plain = plan_make(request, as_of, regions);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain.value().kinds_asked());
    const made m = plain.value().number(0);
    const std::string row = shown(made_row(plain.value(), m), make_fields.size());
    EXPECT_EQ(row, "=" + std::string(m.text()) + "|=110105|=北京市||=朝阳区|=1990-05-17|=female|=" +
                       std::string(m.text().substr(14, 3)) + "|=resident|||||");

    // A near miss of a nationality that does not exist keeps its code, and names no nation.
    request = {};
    request.kind = "foreign-2023";
    request.nationality = "JPN";
    request.invalid = "nationality";
    request.seed = 3;
    const auto near = plan_make(request, as_of, regions);
    ASSERT_TRUE(near);
    EXPECT_TRUE(near.value().kinds_asked());
    const made miss = near.value().number(0);
    const made_row cells(near.value(), miss);
    EXPECT_EQ(cells[make_field::kind].text, "foreign-2023");
    EXPECT_EQ(cells[make_field::fault].text, "nationality");
    EXPECT_EQ(cells[make_field::nationality].text, miss.text().substr(3, 3));
    EXPECT_FALSE(cells[make_field::nationality_alpha_3].present);
}

TEST(idnumber_rows_test, a_division_gives_its_fields)
{
    division_listing listing;
    listing.query = "440306";
    const auto found = list_divisions(regions, listing);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(shown(region_row(found.front()), region_fields.size()),
              "=440306|=广东省|=深圳市|=宝安区|=county|=1992||=440309[2016];440311[2018]");
    listing.query = "44";
    EXPECT_EQ(shown(region_row(list_divisions(regions, listing).front()), region_fields.size()),
              "=440000|=广东省||=广东省|=province|=1981||=");
}

TEST(idnumber_words_test, each_word_and_its_one_message)
{
    EXPECT_EQ(parse_region_rule("known").value(), region_rule::known);
    EXPECT_EQ(parse_region_rule("loose").error(), "'loose' not in {known,off,strict}");
    EXPECT_EQ(parse_code_set("2009").value(), code_set::list_2009);
    EXPECT_EQ(parse_code_set("1999").error(), "'1999' not in {2009,current,period}");
    for (const char* female : {"female", "F", "女"})
        EXPECT_EQ(parse_sex(female).value(), sex::female) << female;
    for (const char* male : {"male", "M", "男"})
        EXPECT_EQ(parse_sex(male).value(), sex::male) << male;
    EXPECT_EQ(parse_sex("f").error(), "'f' not in {female,male,F,M,女,男}");
    for (region_rule rule : {region_rule::strict, region_rule::known, region_rule::off})
        EXPECT_EQ(parse_region_rule(region_rule_name(rule)).value(), rule);
    for (code_set codes : {code_set::current, code_set::list_2009, code_set::period})
        EXPECT_EQ(parse_code_set(code_set_name(codes)).value(), codes);

    struct number_case {
        const char* text;
        std::uint64_t least;
        const char* answer; // the value's digits, or the message
    } numbers[] = {
        {"3", 1, "3"},
        {"007", 1, "7"},
        {"18446744073709551615", 0, "18446744073709551615"},
        {"0", 1, "0 is not a whole number from 1 to 18446744073709551615"},
        {"-1", 1, "'-1' is not a whole number from 1 to 18446744073709551615"},
        {"", 0, "'' is not a whole number from 0 to 18446744073709551615"},
        {"18446744073709551616", 0, "18446744073709551616 is more than 18446744073709551615"},
        {"0018446744073709551616", 0, "18446744073709551616 is more than 18446744073709551615"},
    };
    for (const number_case& c : numbers) {
        const auto n = parse_whole_number(c.text, c.least);
        EXPECT_EQ(n ? std::to_string(n.value()) : n.error(), c.answer) << c.text;
    }
}
