// The division history: the join of the two lists, which codes a number carries in which years, the
// division a code decodes to for a birth year, names as typed, regions and the queries of a listing.
#include "regions.hpp"

#include <algorithm>
#include <string>
#include <vector>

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

// The region's codes, but for those only the 2009 list has when the region is of the history.
std::vector<std::uint32_t> codes_of(const region_codes& region, code_set codes = code_set::list_2009)
{
    std::vector<std::uint32_t> out;
    for (const region_codes::code_years& c : region.codes)
        if (codes == code_set::list_2009 || c.entry->record_count > 0)
            out.push_back(c.entry->code);
    return out;
}

std::uint64_t years_of(const region_codes& region, std::uint32_t code)
{
    for (const region_codes::code_years& c : region.codes)
        if (c.entry->code == code)
            return c.years;
    return 0;
}

std::vector<std::uint32_t> codes_of(const std::vector<division>& divisions)
{
    std::vector<std::uint32_t> codes;
    for (const division& d : divisions)
        codes.push_back(d.code);
    return codes;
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
        const std::string name(table::string_at(e.list_name));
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

TEST(idnumber_regions_test, the_index_finds_every_code_at_its_own_entry_and_no_other)
{
    const registry& regions = registry::instance();
    for (std::size_t i = 0; i < table::code_count; ++i)
        ASSERT_EQ(regions.find(table::codes[i].code), &table::codes[i]) << table::codes[i].code;
    // Codes the tables lack: beside known ones (110199), under four digits no code begins with (990101, 000000),
    // at the ends of the range, and past six digits.
    for (std::uint32_t code : {110199u, 990101u, 0u, 99u, 999999u, 1000000u, 1110101u, 4294967295u})
        EXPECT_EQ(regions.find(code), nullptr) << code;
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
        {210311, 1983, 1983, "辽宁省/鞍山市/郊区", 0, ""},      // its renaming not yet known
        {210311, 1990, 1995, "辽宁省/鞍山市/旧堡区", 0, ""},
        {110103, 1990, 2005, "北京市//崇文区", 0, ""}, // abolished in 2010, after the as-of year
        {110103, 1990, 2010, "北京市//崇文区", 2010, "110101"},
        {420602, 1990, 2005, "湖北省/襄樊市/襄城区", 0, ""}, // only its prefecture renamed, in 2010
        {420602, 1990, 2026, "湖北省/襄阳市/襄城区", 0, ""},
        {460300, 2015, 2019, "海南省/三沙市/", 0, ""},       // its districts came in 2020
        {210112, 1990, 2013, "辽宁省/沈阳市/东陵区", 0, ""}, // renamed 浑南区 in 2014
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

TEST(idnumber_regions_test, what_is_known_on_the_as_of_date_is_all_a_code_decodes_to)
{
    // Every code, for holders born and checked in years across the history: no end after the as-of year, no
    // part taken over after it, and never the code itself as what took over.
    for (std::size_t i = 0; i < table::code_count; ++i) {
        const table::code_entry& e = table::codes[i];
        for (const auto& [birth, as_of] :
             {std::pair{1960, 1985}, {1985, 1995}, {1990, 2005}, {2000, 2012}, {1990, 2026}, {2020, 2024}}) {
            const division d = regions.describe(e, birth, as_of);
            EXPECT_LE(d.until, as_of) << e.code << " checked in " << as_of;
            const std::string successors(d.successors);
            EXPECT_EQ(successors.find(std::to_string(e.code)), std::string::npos) << e.code << ": " << successors;
            for (std::size_t at = successors.find('['); at != std::string::npos; at = successors.find('[', at + 1))
                EXPECT_LE(std::stoi(successors.substr(at + 1, 4)), as_of) << e.code << ": " << successors;
        }
    }
}

TEST(idnumber_regions_test, names_as_people_type_them)
{
    struct case_t {
        const char* typed;
        const char* name;
        bool names;
    } cases[] = {
        {"杭州市", "杭州市", true},
        {"杭州", "杭州市", true},
        {"广东", "广东省", true},
        {"浦东", "浦东新区", true},
        {"神农架", "神农架林区", true},
        {"香港", "香港特别行政区", true},
        {"锡林郭勒", "锡林郭勒盟", true},
        {"内蒙古", "内蒙古自治区", true},
        {"新疆", "新疆维吾尔自治区", true},
        {"延边", "延边朝鲜族自治州", true},
        {"围场", "围场满族蒙古族自治县", true},
        {"伊犁", "伊犁哈萨克自治州", true},
        {"双江", "双江拉祜族佤族布朗族傣族自治县", true},
        {"来凤", "来凤土家族自治县", true},
        {"东乡", "东乡族自治县", true},
        {"鄂温克", "鄂温克族自治旗", true},
        {"涉", "涉县", true},        // one character before a one-character suffix
        {"西", "西藏自治区", false}, // but not before a longer one
        {"内", "内蒙古自治区", false},
        {"杏", "杏林区", false},
        {"杏林", "杏林区", true},
        {"杭", "杭州市", false}, // a part of a name is no name
        {"杭州地区", "杭州市", false},
        {"州", "杭州市", false},
        {"", "杭州市", false},
        {"围场满族", "围场满族蒙古族自治县", true},
        {"围场蒙古族", "围场满族蒙古族自治县", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names_division(c.typed, c.name), c.names) << c.typed << " / " << c.name;
}

TEST(idnumber_regions_test, every_name_of_the_history_has_a_short_form_without_its_suffix)
{
    // The suffixes and peoples are those of the data: every name that ends in a suffix, or holds 自治, is named
    // by the part before the suffix and the peoples, which holds no 族 and no 自治.
    for (const division& d : regions.history()) {
        const std::string name(own_name(d));
        std::string stem = name; // the shortest that names it
        for (std::size_t size = 3; size < name.size(); size += 3)
            if (names_division(name.substr(0, size), name)) {
                stem = name.substr(0, size);
                break;
            }
        if (name.find("自治") != std::string::npos && name.find("直辖") == std::string::npos) {
            EXPECT_EQ(stem.find("自治"), std::string::npos) << name;
            EXPECT_EQ(stem.find("族"), std::string::npos) << name << ": " << stem;
        }
        for (const char* suffix : {"省", "市", "区", "县", "盟", "旗"}) {
            if (name.ends_with(suffix) && name.size() > 3) {
                EXPECT_NE(stem, name) << name;
            }
        }
    }
}

TEST(idnumber_regions_test, a_region_holds_its_codes)
{
    // Names, with or without suffixes, and a province's or prefecture's own code hold what the code prefix
    // of the division holds.
    struct case_t {
        const char* text;
        code_set codes;
        const char* same_as; // nullptr: an error
        const char* message_part;
    } cases[] = {
        {"4401", code_set::current, "4401", nullptr},
        {"44", code_set::current, "44", nullptr},
        {"440104", code_set::current, "440104", nullptr},
        {"440100", code_set::current, "4401", nullptr},
        {"440000", code_set::current, "44", nullptr},
        {"110100", code_set::list_2009, "1101", nullptr},
        {"广东省", code_set::current, "44", nullptr},
        {"广东", code_set::current, "44", nullptr},
        {"广州市", code_set::current, "4401", nullptr},
        {"杭州", code_set::current, "3301", nullptr},
        {"延边", code_set::current, "2224", nullptr},
        {"内蒙古", code_set::current, "15", nullptr},
        {"丰宁", code_set::current, "130826", nullptr},
        {"涉", code_set::current, "130426", nullptr},
        {"广东省/广州市/越秀区", code_set::current, "440104", nullptr},
        {"广东/广州/越秀", code_set::current, "440104", nullptr},
        {"广东省/越秀区", code_set::current, "440104", nullptr},
        {"东莞市", code_set::current, "4419", nullptr},
        {"嘉峪关市", code_set::list_2009, "6202", nullptr},
        {"延庆区", code_set::current, "110119", nullptr},
        {"延庆县", code_set::list_2009, "110229", nullptr},
        {"延庆县", code_set::current, nullptr, "no division is named"}, // gone by the last year
        {"延庆县", code_set::period, "110229", nullptr},
        {"吉林市", code_set::current, "2202", nullptr}, // typed in full: not 吉林省
        {"吉林", code_set::current, nullptr, "'吉林' names 2 divisions: 220000 吉林省; 220200 吉林省/吉林市"},
        {"东乡", code_set::current, nullptr, "names 2 divisions"},
        {"朝阳区", code_set::current, nullptr, "110105 北京市/朝阳区; 220104 吉林省/长春市/朝阳区"},
        {"北京市/朝阳区", code_set::current, "110105", nullptr},
        {"吉林省/长春市/朝阳区", code_set::current, "220104", nullptr},
        {"市辖区", code_set::list_2009, nullptr,
         "'市辖区' names 284 divisions: 110100 北京市/市辖区; 120100 天津市/市辖区; 130101 河北省/石家庄市/市辖区; "
         "130201 河北省/唐山市/市辖区; 130301 河北省/秦皇岛市/市辖区; and 279 more"},
        {"广州市/广东省/越秀区", code_set::current, nullptr, "no division"}, // names out of order
        {"1234567", code_set::current, nullptr, "six digits"},
        {"", code_set::current, nullptr, "empty"},
        {"火星", code_set::current, nullptr, "no division is named '火星'"},
        {"内", code_set::current, nullptr, "no division is named '内'"}, // not 内蒙古自治区
        {"重庆市", code_set::period, nullptr, "500000 重庆市; 510200 四川省/重庆市"},
        {"四川省/重庆市", code_set::period, "5102", nullptr},
    };
    for (const auto& c : cases) {
        const auto r = regions.resolve(c.text, c.codes);
        if (c.same_as) {
            ASSERT_TRUE(r) << c.text << ": " << r.error();
            EXPECT_EQ(codes_of(r.value(), c.codes), codes_of(regions.resolve(c.same_as, c.codes).value(), c.codes))
                << c.text;
            EXPECT_FALSE(r.value().codes.empty()) << c.text;
        } else {
            ASSERT_FALSE(r) << c.text << " gave " << r.value().codes.size() << " codes";
            EXPECT_NE(r.error().find(c.message_part), std::string::npos) << c.text << ": " << r.error();
        }
    }
}

TEST(idnumber_regions_test, a_division_holds_the_codes_under_it_while_they_were_under_it)
{
    // 5114 was 涪陵市's from 1995 to 1996 (now 重庆市's), 眉山市's from 2000.
    const region_codes meishan = regions.resolve("眉山市", code_set::period).value();
    const region_codes prefix = regions.resolve("5114", code_set::period).value();
    EXPECT_EQ(years_of(prefix, 511481), regions.year_bits(table::first_year, table::last_year));
    EXPECT_EQ(years_of(meishan, 511481), 0u);                                        // 南川市, only ever 涪陵市's
    EXPECT_EQ(years_of(meishan, 511402), regions.year_bits(2000, table::last_year)); // 东坡区; 枳城区 before
    EXPECT_EQ(years_of(meishan, 511422), regions.year_bits(2000, 2013));             // 彭山县, abolished in 2014
    const region_codes fuling = regions.resolve("四川省/涪陵市", code_set::period).value();
    EXPECT_EQ(years_of(fuling, 511402), regions.year_bits(1995, 1996));
    EXPECT_EQ(years_of(fuling, 511481), regions.year_bits(1995, 1996));
    EXPECT_EQ(years_of(fuling, 511424), 0u); // 丹棱县 came with 眉山
    // 重庆市 was a prefecture of 四川省 until 1996; 510202 was its 市中区, then its 渝中区.
    const region_codes chongqing = regions.resolve("四川省/重庆市", code_set::period).value();
    EXPECT_EQ(years_of(chongqing, 510202), regions.year_bits(1983, 1996));
    for (const region_codes& region : {meishan, fuling, chongqing})
        for (std::size_t i = 1; i < region.codes.size(); ++i)
            EXPECT_LT(region.codes[i - 1].entry->code, region.codes[i].entry->code);
}

TEST(idnumber_regions_test, a_query_lists_what_it_finds_with_what_lies_within_it)
{
    const std::vector<division> history = regions.history();
    const std::vector<division> list = regions.list_2009();
    struct case_t {
        const std::vector<division>* divisions;
        const char* query;
        const char* same_as; // nullptr: nothing
    } cases[] = {
        {&history, "杭州市", "3301"}, {&history, "杭州", "3301"}, // a part of a name
        {&history, "440100", "4401"},                             // a prefecture's own code
        {&history, "440000", "44"},   {&history, "浙江/杭州", "3301"},
        {&list, "嘉峪关", "6202"},    {&list, "省直辖", "4190"}, // with 429000, 469000: checked below
        {&history, "火星", nullptr},  {&history, "1234567", nullptr},
        {&history, "/", nullptr},     {&history, "广东//广州", nullptr}, // an empty part names nothing
    };
    for (const auto& c : cases) {
        const std::vector<division> found = select_divisions(*c.divisions, c.query);
        if (!c.same_as) {
            EXPECT_TRUE(found.empty()) << c.query;
            continue;
        }
        std::vector<std::uint32_t> expected = codes_of(select_divisions(*c.divisions, c.same_as));
        std::vector<std::uint32_t> codes = codes_of(found);
        if (std::string_view(c.query) == "省直辖") {
            for (const char* other : {"4290", "4690"})
                for (std::uint32_t code : codes_of(select_divisions(*c.divisions, other)))
                    expected.push_back(code);
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(codes, expected) << c.query;
        EXPECT_GT(codes.size(), 1u) << c.query;
    }
    // 眉山市 lists its own records (and 峨眉山市's), not 涪陵市's of 1995-1996 under the same four digits.
    const std::vector<division> meishan = select_divisions(history, "眉山市");
    EXPECT_TRUE(std::any_of(meishan.begin(), meishan.end(), [](const division& d) { return d.code == 511402; }));
    for (const division& d : meishan)
        EXPECT_NE(d.prefecture, "涪陵市") << d.code << " " << own_name(d);
    EXPECT_EQ(codes_of(select_divisions(history, "吉林省/朝阳区")), std::vector<std::uint32_t>{220104});
}

TEST(idnumber_regions_test, a_listing_by_year_of_use_knows_year_0_from_no_year)
{
    division_listing listing;
    const std::size_t every = list_divisions(regions, listing).size();
    listing.in_use_year = 2024;
    const std::size_t in_2024 = list_divisions(regions, listing).size();
    EXPECT_GT(in_2024, 3000u);
    EXPECT_LT(in_2024, every);
    listing.in_use_year = 0; // before the history: nothing was in use
    EXPECT_TRUE(list_divisions(regions, listing).empty());
}
