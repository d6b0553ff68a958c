// The messages' languages: names, the environment's choice, the .mo reader, templates filled, and every reason
// and failure said in Chinese from the catalog compiled in.
#include "language.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "check.hpp"
#include "layout.hpp"
#include "make.hpp"
#include "regions.hpp"
#include "words.hpp"

using namespace velunor::idnumber;

namespace {

constexpr civil_date as_of{2026, 12, 21};
const registry& regions = registry::instance();

std::string with_check(std::string body)
{
    return body + check_character(body.c_str());
}

// .mo bytes of the entries (sorted as msgfmt sorts them unless `sorted` is false), in either byte order.
std::string mo_of(std::vector<std::pair<std::string, std::string>> entries, bool big_endian = false)
{
    const auto n = static_cast<std::uint32_t>(entries.size());
    std::string out;
    const auto put = [&](std::uint32_t w) {
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>(big_endian ? w >> (24 - 8 * i) : w >> (8 * i));
    };
    const std::uint32_t originals = 28, translations = originals + 8 * n;
    std::uint32_t at = translations + 8 * n;
    put(0x950412de);
    put(0);
    put(n);
    put(originals);
    put(translations);
    put(0);
    put(0);
    std::string strings;
    for (int table = 0; table < 2; ++table)
        for (const auto& [original, translation] : entries) {
            const std::string& s = table == 0 ? original : translation;
            put(static_cast<std::uint32_t>(s.size()));
            put(at);
            strings += s;
            strings += '\0';
            at += static_cast<std::uint32_t>(s.size() + 1);
        }
    return out + strings;
}

} // namespace

TEST(idnumber_language_test, languages_as_people_and_locales_name_them)
{
    struct case_t {
        const char* name;
        std::optional<language> read;
    } cases[] = {
        {"zh-CN", language::chinese},
        {"zh_CN", language::chinese},
        {"zh", language::chinese},
        {"zh_CN.UTF-8", language::chinese},
        {"ZH-cn", language::chinese},
        {"zh-Hans", language::chinese},
        {"zh_SG.GB2312", language::chinese},
        {"zh_CN@cjk", language::chinese},
        {"en", language::english},
        {"en_US.UTF-8", language::english},
        {"C", language::english},
        {"C.UTF-8", language::english},
        {"POSIX", language::english},
        {"zh_TW.UTF-8", std::nullopt},
        {"zh-Hant", std::nullopt},
        {"zh_HK", std::nullopt},
        {"fr_FR.UTF-8", std::nullopt},
        {"", std::nullopt},
        {"zhx", std::nullopt},
        {"c", std::nullopt},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(parse_language(c.name), c.read) << c.name;
    EXPECT_EQ(language_name(language::chinese), "zh-CN");
    EXPECT_EQ(read_language("zh_TW").error(), "'zh_TW' not in {en,zh-CN}");
    EXPECT_EQ(read_language("zh_TW").error(language::chinese), "'zh_TW' 不在 {en,zh-CN} 之中");
}

TEST(idnumber_language_test, the_environment_chooses_as_gettext_reads_it)
{
    constexpr language en = language::english, zh = language::chinese;
    struct case_t {
        language_environment environment; // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
        language chosen;
    } cases[] = {
        {{"", "", "", ""}, en},
        {{"", "", "", "zh_CN.UTF-8"}, zh},
        {{"", "", "zh_CN.UTF-8", "en_US.UTF-8"}, zh},            // LC_MESSAGES before LANG
        {{"", "en_US.UTF-8", "zh_CN.UTF-8", "zh_CN.UTF-8"}, en}, // LC_ALL before both
        {{"", "zh_CN.UTF-8", "", "C"}, zh},
        {{"zh_CN", "", "", ""}, zh},               // LANGUAGE with no locale set
        {{"zh_CN:en", "", "", "en_US.UTF-8"}, zh}, // LANGUAGE before the locale
        {{"en:zh_CN", "zh_CN.UTF-8", "", ""}, en},
        {{"fr:de:zh", "", "", ""}, zh},      // its first entry with a catalog
        {{"fr", "", "", "zh_CN.UTF-8"}, en}, // none with one: the messages' own text
        {{"zh_CN", "C", "", ""}, en},        // the C locale: LANGUAGE is not read
        {{"zh_CN", "", "", "C.UTF-8"}, en},
        {{"zh_CN", "", "POSIX", ""}, en},
        {{"", "", "", "zh_TW.UTF-8"}, en}, // Traditional Chinese: no catalog
        {{"", "", "", "fr_FR.UTF-8"}, en},
        {{":", "", "", ""}, en},
    };
    for (const case_t& c : cases) {
        const language_environment& e = c.environment;
        EXPECT_EQ(language_of(e), c.chosen) << "LANGUAGE=" << e.language_list << " LC_ALL=" << e.lc_all
                                            << " LC_MESSAGES=" << e.lc_messages << " LANG=" << e.lang;
    }
}

TEST(idnumber_language_test, a_catalog_is_read_in_either_byte_order_and_bad_bytes_are_no_catalog)
{
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"", "Language: zh_CN\n"}, {"born", "出生"}, {std::string("reason\4date"), "日期无效"}, {"valid", "有效"}};
    for (const bool big_endian : {false, true}) {
        const std::string bytes = mo_of(entries, big_endian);
        const catalog c(bytes);
        EXPECT_EQ(c.size(), 4u);
        EXPECT_EQ(c.find("born"), "出生");
        EXPECT_EQ(c.find("valid"), "有效");
        EXPECT_EQ(c.find(std::string("reason\4date")), "日期无效");
        EXPECT_EQ(c.find("date"), "");
        EXPECT_EQ(c.find(""), ""); // the header is no message
        EXPECT_EQ(c.header(), "Language: zh_CN\n");
        // Cut anywhere, the bytes are no catalog, and nothing is read past them.
        for (std::size_t size = 0; size < bytes.size(); size += 7) {
            const std::string cut = bytes.substr(0, size);
            EXPECT_EQ(catalog(cut).find("born"), "") << size;
        }
    }
    // Another magic, an offset past the end, a string without its NUL, originals out of order.
    std::string bytes = mo_of(entries);
    bytes[0] = 'x';
    EXPECT_EQ(catalog(bytes).size(), 0u);
    bytes = mo_of(entries);
    bytes[28 + 8 + 4] = '\x7f';
    EXPECT_EQ(catalog(bytes).size(), 0u);
    bytes = mo_of(entries);
    bytes.back() = 'x';
    EXPECT_EQ(catalog(bytes).size(), 0u);
    EXPECT_EQ(catalog(mo_of({{"b", "1"}, {"a", "2"}})).size(), 0u);
}

TEST(idnumber_language_test, a_template_is_filled_by_name_in_any_order)
{
    EXPECT_EQ(fill("{a} then {b}", {{"a", "1"}, {"b", "2"}}), "1 then 2");
    EXPECT_EQ(fill("{b}，然后 {a}", {{"a", "1"}, {"b", "2"}}), "2，然后 1");
    EXPECT_EQ(fill("{a}{a}", {{"a", "x"}}), "xx");
    // A value is never read as a template; a slot no value names stays; doubled braces are one.
    EXPECT_EQ(fill("{a}", {{"a", "{b}"}, {"b", "no"}}), "{b}");
    EXPECT_EQ(fill("{c} and {", {{"a", "1"}}), "{c} and {");
    EXPECT_EQ(fill("{{a}} }}", {{"a", "1"}}), "{a} }");
    EXPECT_EQ(fill("", {}), "");
}

TEST(idnumber_language_test, every_reason_is_said_in_chinese)
{
    check_options options{as_of, region_rule::strict};
    options.lang = language::chinese;
    check_options known = options;
    known.regions = region_rule::known;
    struct case_t {
        std::string number;
        reason r;
        const char* name;
        const char* message;
        const check_options* options = nullptr;
    } cases[] = {
        {"1234", reason_length, "长度错误", "长度错误：4 个字符，应为 18 或 15 个"},
        {"11010519491231002Y", reason_character, "非法字符", "含有非数字的字符（末位可为 X）"},
        {"11010549123100X", reason_character, "非法字符", "含有非数字的字符"},
        {"USA11008503150X", reason_character, "非法字符", "国籍代码后含有非数字的字符"},
        {with_check("11010519900231002"), reason_date, "日期无效", "不是日历上的日期：1990-02-31"},
        {with_check("11010520270101002"), reason_future, "出生日期在基准日期之后", "出生日期晚于基准日期 2026-12-21"},
        {with_check("97184019850315001"), reason_region, "地区码无效", "受理机关所在省份代码 71 不是省份"},
        {"910105491220242", reason_region, "地区码无效", "地区码 910105 不是居民的地区码：居民的地区码以 1 至 8 开头"},
        {with_check("88999919900101002"), reason_region, "地区码无效",
         "地区码 889999 在 1990 年至 2026 年间不是号码所用的代码"},
        {with_check("88999919900101002"), reason_region, "地区码无效",
         "地区码 889999 既不在历年区划代码中，也不在 2009 年代码表中", &known},
        {"110105194912310021", reason_check_character, "校验码错误", "校验码错误：1，正确的是 X"},
        {with_check("11010518991231002"), reason_early, "出生日期过早", "出生日期早于最早出生日期 1900-01-01"},
        {with_check("71000019900101002"), reason_unissued_region, "未签发号码的省份",
         "地区码 710000 所属省份不签发号码"},
        {with_check("91199919850315001"), reason_nationality, "国籍代码无效", "国籍代码 999 不是 ISO 3166-1 代码"},
        {with_check("91115619850315001"), reason_china_nationality, "国籍为中国",
         "国籍代码 156 是中国，不是外国人的国籍"},
        {"USA110085031500", reason_unverifiable, "无法校验",
         "2017 年版外国人永久居留身份证号码：后十二位没有公开的编排规则，无法校验"},
    };
    std::uint16_t named = 0;
    for (const case_t& c : cases) {
        const check_options& o = c.options ? *c.options : options;
        const check_result r = check_number(c.number, o, regions);
        ASSERT_TRUE(r.reasons & c.r) << c.number;
        EXPECT_EQ(reason_message(c.r, c.number, r, o), c.message) << c.number;
        EXPECT_EQ(reason_name(c.r, language::chinese), c.name);
        EXPECT_EQ(reason_name(c.r, language::english), reason_code(c.r));
        named |= c.r;
    }
    for (reason each : all_reasons)
        EXPECT_TRUE(named & each) << reason_code(each) << " has no case";
    // English stays the messages' own text.
    const check_result r = check_number("110105194912310021", {as_of, region_rule::strict}, regions);
    EXPECT_EQ(reason_message(reason_check_character, "110105194912310021", r, {as_of, region_rule::strict}),
              "wrong check character: 1, the right one is X");
}

TEST(idnumber_language_test, failures_hold_their_message_in_each_language)
{
    constexpr language zh = language::chinese;
    EXPECT_EQ(parse_sex("x").error(), "'x' not in {female,male,F,M,女,男}");
    EXPECT_EQ(parse_sex("x").error(zh), "'x' 不在 {female,male,F,M,女,男} 之中");
    EXPECT_EQ(parse_whole_number("0", 1).error(zh), "0 不是 1 至 18446744073709551615 之间的整数");
    EXPECT_EQ(parse_born("1990..1980").error(zh), "范围的结束早于开始：'1990..1980'");
    EXPECT_EQ(regions.resolve("火星", code_set::current).error(zh), "没有名为 '火星' 的区划");
    EXPECT_EQ(regions.resolve("朝阳区", code_set::current).error(zh),
              "'朝阳区' 对应 2 个区划：110105 北京市/朝阳区；220104 吉林省/长春市/朝阳区");
    make_request request;
    request.count = 501;
    request.region = "440103";
    request.born = "1990-05-17";
    request.only_sex = sex::male;
    const auto planned = plan_make(request, as_of, regions);
    ASSERT_FALSE(planned);
    EXPECT_EQ(planned.cause().part, make_part::count);
    EXPECT_EQ(planned.error(), "501 is more than the 500 numbers that fit");
    EXPECT_EQ(planned.error(zh), "501 超过了符合条件的 500 个号码");
}
