// The division history: the join of the two lists, which codes a number carries in which years, the
// division a code decodes to for a birth year, and region names.
#include "regions.hpp"

#include <string>

#include <gtest/gtest.h>

using namespace velunor::idnumber;

namespace {

const registry& regions = registry::instance();

const table::code_entry& entry(std::uint32_t code)
{
    const table::code_entry* e = regions.find(code);
    if (!e)
        throw std::runtime_error("no entry for " + std::to_string(code));
    return *e;
}

bool finest_in(std::uint32_t code, int year)
{
    return regions.finest_between(entry(code), year, year);
}

} // namespace

TEST(idnumber_regions_test, every_2009_code_but_the_group_codes_is_in_the_history_in_use_in_2009)
{
    // The statistics list's own codes, which the Ministry's lists never carry: the ..01 市辖区 codes, the
    // municipalities' group codes (110100 市辖区, 110200 县, ...) and the provinces' groups of county-level
    // divisions under them directly (419000 省直辖县级行政区划, ...).
    int district_groups = 0, municipality_groups = 0, direct_groups = 0, joined = 0;
    for (std::size_t i = 0; i < table::code_count; ++i) {
        const table::code_entry& e = table::codes[i];
        if (!(e.flags & table::in_list_2009))
            continue;
        const std::string name = table::strings[e.list_name];
        const std::uint32_t province = e.code / 10000;
        const bool municipality = province == 11 || province == 12 || province == 31 || province == 50;
        if (e.code % 100 == 1 && name == "市辖区") {
            ++district_groups;
        } else if (municipality && e.code % 100 == 0 && e.code % 10000 != 0) {
            ++municipality_groups;
        } else if (e.code % 10000 == 9000) {
            ++direct_groups;
        } else {
            ++joined;
            ASSERT_GT(e.record_count, 0) << e.code << " " << name << " is not in the history";
            EXPECT_TRUE(e.in_use >> (2009 - table::first_year) & 1) << e.code << " " << name << ": not in use in 2009";
            const division d = regions.describe(e, 2009, 2009);
            const std::string_view history_name = d.level == division_level::province     ? d.province
                                                  : d.level == division_level::prefecture ? d.prefecture
                                                                                          : d.county;
            // The 2009 list's two misprints.
            if (e.code == 450331)
                EXPECT_EQ(name + "/" + std::string(history_name), "荔蒲县/荔浦县");
            else if (e.code == 451402)
                EXPECT_EQ(name + "/" + std::string(history_name), "江洲区/江州区");
            else
                EXPECT_EQ(history_name, name) << e.code;
            continue;
        }
        EXPECT_EQ(e.record_count, 0) << e.code << " " << name;
    }
    EXPECT_EQ(district_groups, 280);
    EXPECT_EQ(municipality_groups, 8);
    EXPECT_EQ(direct_groups, 4);
    EXPECT_EQ(joined, 3520 - 280 - 8 - 4);
}

TEST(idnumber_regions_test, codes_a_number_carries_year_by_year)
{
    struct case_t {
        std::uint32_t code;
        int year;
        bool finest;
    } cases[] = {
        {441900, 1990, true},                         // 东莞市: a prefecture with no county-level code under it
        {441900, 2024, true},  {440100, 2009, false}, // 广州市 has its districts
        {440000, 2009, false},                        // a province
        {460300, 2015, true},                         // 三沙市, finest until its districts come in 2020
        {460300, 2020, false}, {460302, 2020, true},
        {110103, 2009, true},                        // 崇文区, out of use from 2010
        {110103, 2010, false}, {110229, 2014, true}, // 延庆县, then 110119 延庆区 from 2015
        {110229, 2015, false}, {110119, 2014, false},
        {110119, 2015, true},  {419001, 1988, true}, // 419001: 义马市 1987-1989, nothing, then 济源市 from 1996
        {419001, 1992, false}, {419001, 1996, true},
        {110105, 1950, true}, // years before the history count as its first
        {110105, 2030, true}, // and after it as its last
        {110103, 2030, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(finest_in(c.code, c.year), c.finest) << c.code << " in " << c.year;
    EXPECT_EQ(regions.find(999999), nullptr);
    EXPECT_EQ(regions.find(110100)->record_count, 0); // a 2009-only code is known all the same
}

TEST(idnumber_regions_test, a_code_decodes_to_its_division_of_the_holders_time)
{
    struct case_t {
        std::uint32_t code;
        int birth_year, as_of_year;
        const char* path;
        int until;
        const char* successors;
    } cases[] = {
        {110105, 1949, 2026, "北京市//朝阳区", 0, ""},
        {420111, 1987, 2026, "湖北省/武汉市/洪山区", 0, ""},
        {419001, 1988, 2026, "河南省//济源市", 0, ""},          // reused for another county
        {419001, 1988, 1992, "河南省//义马市", 1990, "411281"}, //   seen before the reuse
        {210311, 1983, 2026, "辽宁省/鞍山市/千山区", 0, ""},    // renamed twice
        {210311, 1983, 1983, "辽宁省/鞍山市/郊区", 1984, "210311"},
        {210311, 1990, 1995, "辽宁省/鞍山市/旧堡区", 1996, "210311"},
        {460300, 2015, 2026, "海南省/三沙市/", 0, "460302[2020];460303[2020]"},
        {110103, 2012, 2026, "北京市//崇文区", 2010, "110101"}, // abolished before the birth: its last
        {441900, 1990, 2026, "广东省/东莞市/", 0, ""},
        {110101, 1990, 2026, "北京市//东城区", 0, ""},
        {110100, 1990, 2026, "北京市/市辖区/", 0, ""}, // only in the 2009 list
    };
    for (const auto& c : cases) {
        const table::code_entry* e = regions.find(c.code);
        ASSERT_NE(e, nullptr) << c.code;
        const division d = regions.describe(*e, c.birth_year, c.as_of_year);
        EXPECT_EQ(std::string(d.province) + "/" + std::string(d.prefecture) + "/" + std::string(d.county), c.path)
            << c.code << " born " << c.birth_year;
        EXPECT_EQ(d.until, c.until) << c.code;
        EXPECT_EQ(d.successors, c.successors) << c.code;
    }
}

TEST(idnumber_regions_test, region_arguments_become_code_prefixes)
{
    struct case_t {
        const char* text;
        code_set codes;
        const char* prefix; // nullptr: an error
        const char* message_part;
    } cases[] = {
        {"4401", code_set::current, "4401", nullptr},
        {"44", code_set::current, "44", nullptr},
        {"440104", code_set::current, "440104", nullptr},
        {"广东省", code_set::current, "44", nullptr},
        {"广州市", code_set::current, "4401", nullptr},
        {"广东省/广州市/越秀区", code_set::current, "440104", nullptr},
        {"广东省/越秀区", code_set::current, "440104", nullptr},
        {"东莞市", code_set::current, "4419", nullptr},
        {"延庆区", code_set::current, "110119", nullptr},
        {"延庆县", code_set::list_2009, "110229", nullptr},
        {"延庆县", code_set::current, nullptr, "no division is named"}, // gone by the last year
        {"延庆县", code_set::period, "110229", nullptr},
        {"朝阳区", code_set::current, nullptr, "110105 北京市/朝阳区; 220104 吉林省/长春市/朝阳区"},
        {"北京市/朝阳区", code_set::current, "110105", nullptr},
        {"吉林省/长春市/朝阳区", code_set::current, "220104", nullptr},
        {"广州市/广东省/越秀区", code_set::current, nullptr, "no division"}, // names out of order
        {"1234567", code_set::current, nullptr, "six digits"},
        {"", code_set::current, nullptr, "empty"},
        {"火星", code_set::current, nullptr, "no division is named '火星'"},
    };
    for (const auto& c : cases) {
        const auto r = regions.resolve(c.text, c.codes);
        if (c.prefix) {
            ASSERT_TRUE(r) << c.text << ": " << r.error();
            EXPECT_EQ(r.value().prefix, c.prefix) << c.text;
        } else {
            ASSERT_FALSE(r) << c.text << " gave " << r.value().prefix;
            EXPECT_NE(r.error().find(c.message_part), std::string::npos) << c.text << ": " << r.error();
        }
    }
}
