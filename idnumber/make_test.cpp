// A make call's words: each failure names its part, constraints meet, a seed fixes the order; every kind made
// passes check as that kind and every near miss fails with exactly its fault, across seeds and as-of dates.
#include "make.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "check.hpp"
#include "layout.hpp"

using namespace velunor::idnumber;

namespace {

// make_plan has a pointer member for its registry, so the registry must outlive the plans. A
// reference to the shared instance does; one local to a test would have to be declared before its
// plans.
const registry& regions = registry::instance();
// Fixed rather than today's date, because expected values below are worked out from it: age 36
// ends at births on 1990-12-21, and the 355 days counted for 1990 follow from that.
constexpr civil_date as_of{2026, 12, 21};

// Leaves the other words unset, the seed and the ages included, so a test states just the words it
// is about and default_ages applies unless it gives born or age.
make_request request(std::uint64_t count)
{
    make_request r;
    r.count = count;
    return r;
}

} // namespace

TEST(idnumber_make_test, each_failure_names_the_word_it_is_about)
{
    struct case_t {
        make_request request;
        make_part part;
    };
    std::vector<case_t> cases;
    // The one request is reused, so it is started afresh before each case; a wrong word left over
    // from the case before could be the one the failure names.
    make_request r = request(1);
    r.region = "no such place";
    cases.push_back({r, make_part::region});
    r = request(1);
    r.born = "1990-13";
    cases.push_back({r, make_part::born});
    r = request(1);
    r.age = "65..18";
    cases.push_back({r, make_part::age});
    // One code and one birth date leave the sequences 000 to 999, which is 1000 numbers, so 1001
    // is the smallest count that cannot be met.
    r = request(1001);
    r.region = "440104";
    r.born = "1990-05-17";
    cases.push_back({r, make_part::count});
    for (const case_t& c : cases) {
        auto plan = plan_make(c.request, as_of, regions);
        ASSERT_FALSE(plan) << part_name(c.part);
        EXPECT_EQ(plan.cause().part, c.part);
        EXPECT_FALSE(plan.error().empty());
    }
    // This reads the last case, so the count case has to stay at the end of the list.
    EXPECT_EQ(plan_make(cases.back().request, as_of, regions).error(), "1001 is more than the 1000 numbers that fit");

    // A word of any length is quoted by its first 40 characters.
    r = request(1);
    r.region = std::string(1'000'000, '1');
    EXPECT_EQ(plan_make(r, as_of, regions).error(), "a code has at most six digits: '" + std::string(40, '1') + "…'");
    // The limit counts characters, not bytes: 北京市 takes three of the forty, though it is nine
    // bytes in UTF-8, and 37 of the hundred x's follow it.
    r.region = "北京市" + std::string(100, 'x');
    EXPECT_EQ(plan_make(r, as_of, regions).error(), "no division is named '北京市" + std::string(37, 'x') + "…'");

    // On the calendar's last day no birth date after it has four digits: future cannot be made, the rest can.
    r = request(10);
    r.seed = 1;
    // The fault date could be made on that day, yet the call is refused as a whole rather than
    // made with the faults that remain.
    r.invalid = "future,date";
    EXPECT_EQ(
        plan_make(r, {9999, 12, 31}, regions).error(),
        "no birth date after 9999-12-31 has a four-digit year: the fault future cannot be made on that as-of date");
    r.invalid = "date,check,early";
    EXPECT_TRUE(plan_make(r, {9999, 12, 31}, regions));
}

TEST(idnumber_make_test, a_region_that_leaves_nothing_says_so)
{
    struct case_t {
        const char* region;
        code_set codes;
        bool all;
        make_part part;
        // A fragment to look for anywhere in the message, so a case may give its ending alone. An
        // empty one means that the plan must succeed.
        const char* message;
    } cases[] = {
        {"99", code_set::current, false, make_part::region, "no division's code starts with '99'"},
        {"110103", code_set::current, false, make_part::region,
         "'110103' holds no code that numbers carry among the codes in use in 2024"},
        {"110103", code_set::current, true, make_part::region, "among the codes in use in 2024"}, // --all too
        {"440101", code_set::list_2009, false, make_part::region, "among the 2009 list's codes"},
        {"440100", code_set::list_2009, false, make_part::region, ""}, // none: 广州市's districts are drawn
        {"110103", code_set::period, false, make_part::region, ""},
    };
    for (const auto& c : cases) {
        make_request r = request(1);
        r.region = c.region;
        r.codes = c.codes;
        r.all = c.all;
        r.seed = 1;
        auto plan = plan_make(r, as_of, regions);
        if (*c.message == '\0') {
            EXPECT_TRUE(plan) << c.region << ": " << plan.error();
            // A plan that was made has no cause to look at, so the checks of the failure below are
            // skipped.
            continue;
        }
        ASSERT_FALSE(plan) << c.region;
        EXPECT_EQ(plan.cause().part, c.part) << c.region;
        EXPECT_NE(plan.error().find(c.message), std::string::npos) << c.region << ": " << plan.error();
    }
    // 襄阳市 is the name since 2010: on an earlier as-of date its codes were 襄樊市's.
    make_request xiangyang = request(1);
    xiangyang.region = "襄阳市";
    EXPECT_TRUE(plan_make(xiangyang, as_of, regions));
    // 2005-06-01 is before the renaming, so the same word that has just made a plan now finds no
    // code under that name.
    auto before = plan_make(xiangyang, {2005, 6, 1}, regions);
    ASSERT_FALSE(before);
    EXPECT_EQ(before.error(), "'襄阳市' holds no code that numbers carry among the codes in use in 2024 up to the "
                              "as-of date");
    // Births that leave nothing are no fault of the region.
    make_request r = request(1);
    r.region = "440104";
    // 2030 lies wholly after the as-of date 2026-12-21, so no number fits and even a count of one
    // is too many: the failure is about count, while 440104 itself is a good region.
    r.born = "2030";
    EXPECT_EQ(plan_make(r, as_of, regions).cause().part, make_part::count);
}

TEST(idnumber_make_test, born_and_age_meet_and_the_seed_fixes_the_draw)
{
    make_request r = request(500);
    r.region = "440104";
    r.born = "1990";
    r.age = "36"; // born from 1989-12-22 to 1990-12-21
    r.seed = 7;
    auto plan = plan_make(r, as_of, regions);
    ASSERT_TRUE(plan);
    // The two words meet in 1990-01-01 to 1990-12-21, which is 365 - 10 = 355 days, each with 1000
    // sequences for the single code. This is the size of the space drawn from, not of the 500
    // numbers drawn.
    EXPECT_EQ(plan.value().space().size(), 355u * 1000);
    std::set<std::int64_t> days;
    for (std::uint64_t i = 0; i < plan.value().count(); ++i)
        days.insert(day_number(plan.value().at(i).birth));
    // The set is sorted, so its ends are the earliest and latest birth dates drawn. They are
    // compared as bounds, since a draw of 500 from 355,000 need not touch either end.
    EXPECT_GE(*days.begin(), day_number({1990, 1, 1}));
    EXPECT_LE(*days.rbegin(), day_number({1990, 12, 21}));

    // Planned before the seed is changed below, so that it repeats the first request exactly.
    auto again = plan_make(r, as_of, regions);
    r.seed = 8;
    auto other = plan_make(r, as_of, regions);
    bool differs = false;
    for (std::uint64_t i = 0; i < 500; ++i) {
        EXPECT_EQ(day_number(plan.value().at(i).birth), day_number(again.value().at(i).birth));
        // Two seeds may agree at some positions, so one differing sequence among the 500 is
        // enough. Asking for a difference at each index would fail by chance.
        differs = differs || plan.value().at(i).sequence != other.value().at(i).sequence;
    }
    EXPECT_TRUE(differs);
}

TEST(idnumber_make_test, without_born_or_age_numbers_are_of_people_of_the_default_ages)
{
    // The default is the age word itself: the same space and the same numbers, on dates whose days fall
    // differently (a leap day, one whose range starts before the earliest birth date).
    for (const civil_date& on : {as_of, civil_date{2000, 2, 29}, civil_date{1930, 6, 1}}) {
        for (const char* kind : {"resident", "permit-mo", "foreign-2023"}) {
            make_request plain = request(300);
            plain.seed = 3;
            plain.kind = kind;
            // Copied after count, seed and kind are set, so the two requests differ in the age
            // word alone.
            make_request aged = plain;
            aged.age = std::string(default_ages);
            const auto by_default = plan_make(plain, on, regions);
            const auto expected = plan_make(aged, on, regions);
            ASSERT_TRUE(by_default) << by_default.error();
            ASSERT_TRUE(expected);
            EXPECT_EQ(by_default.value().space().size(), expected.value().space().size()) << kind << " " << on.year;
            for (std::uint64_t i = 0; i < by_default.value().count(); ++i) {
                const made m = by_default.value().number(i);
                ASSERT_EQ(m.text(), expected.value().number(i).text()) << kind << " " << on.year;
                // The two plans could agree and both be wrong, so the age is also worked out from
                // the birth date. On 1930-06-01 the ages 18..60 mean births from 1869-06-02 to
                // 1912-06-01; the part before 1900-01-01 is cut off, which leaves ages 18 to 30.
                const int age = age_on(m.parts.birth, on);
                ASSERT_TRUE(age >= 18 && age <= 60) << m.text() << " on " << on.year;
            }
        }
    }

    // Born or age alone replaces the default, not meets it.
    make_request r = request(200);
    r.seed = 1;
    // These people are at least 115 on the as-of date, so if the default ages were met with this
    // word, nothing would be left and the plan would fail.
    r.born = "1901..1910";
    auto plan = plan_make(r, as_of, regions);
    ASSERT_TRUE(plan) << plan.error();
    for (std::uint64_t i = 0; i < plan.value().count(); ++i)
        ASSERT_TRUE(plan.value().at(i).birth.year >= 1901 && plan.value().at(i).birth.year <= 1910);
    // Without this, the ages 0..5 would meet the births of 1901..1910 and leave no number.
    r.born.reset();
    r.age = "0..5";
    plan = plan_make(r, as_of, regions);
    ASSERT_TRUE(plan) << plan.error();
    for (std::uint64_t i = 0; i < plan.value().count(); ++i)
        ASSERT_LE(age_on(plan.value().at(i).birth, as_of), 5);

    // A default that leaves nothing is named as the default, with or without `all`.
    struct case_t {
        civil_date on;
        const char* kind;
        const char* region;
        code_set codes;
        const char* message;
    } cases[] = {
        {{1917, 6, 1},
         nullptr,
         nullptr,
         code_set::current,
         "no number fits the default ages 18..60: on the as-of date 1917-06-01 they mean born before the earliest "
         "birth date 1900-01-01"},
        {{1917, 6, 1},
         "permit-tw",
         nullptr,
         code_set::current,
         "no number fits the default ages 18..60: on the as-of date 1917-06-01 they mean born before the earliest "
         "birth date 1900-01-01"},
        // 511481 南川市 was carried in 1995-1996 alone.
        {{2080, 1, 1},
         nullptr,
         "511481",
         code_set::period,
         "no number fits the default ages 18..60 (born 2019-01-02..2062-01-01) in '511481' among the codes of "
         "1981-2024"},
    };
    // On 1917-06-01 the ages 18..60 mean births from 1856-06-02 to 1899-06-01, all before 1900. On
    // 2080-01-01 they mean 2019-01-02 to 2062-01-01, long after 511481 was last carried.
    for (const case_t& c : cases)
        for (bool all : {false, true}) {
            make_request empty = request(1);
            empty.all = all;
            empty.seed = 1;
            if (c.kind)
                empty.kind = c.kind;
            if (c.region)
                empty.region = c.region;
            empty.codes = c.codes;
            const auto failed = plan_make(empty, c.on, regions);
            ASSERT_FALSE(failed) << c.message;
            // The part is age although the request gave none: the default stands in for that word,
            // and giving an age is what lets the call succeed, as shown below.
            EXPECT_EQ(failed.cause().part, make_part::age);
            EXPECT_EQ(failed.error(), c.message);
            // On 2080-01-01 the ages 84..85 mean births from 1994-01-02 to 1996-01-01, which reach
            // into the years 511481 was carried. On 1917-06-01 the ages 0..17 mean births from
            // 1899-06-02 on, of which those from 1900-01-01 remain.
            empty.age = c.region ? "84..85" : "0..17"; // ages of its own fit
            EXPECT_TRUE(plan_make(empty, c.on, regions)) << c.message;
        }
}

TEST(idnumber_make_test, all_without_a_seed_runs_in_index_order)
{
    // The count stays at its default of 1, and the plan's 1000 below shows that `all` overrides
    // it.
    make_request r;
    r.all = true;
    r.region = "440104";
    r.born = "1990-05-17";
    auto plan = plan_make(r, as_of, regions);
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan.value().count(), 1000u);
    // With one code and one day the index is the sequence itself. A plan in order hands i straight
    // to the space, so number 0 has sequence 000 and number 999 has 999; a permuted order would
    // show here.
    for (std::uint64_t i = 0; i < 1000; ++i)
        EXPECT_EQ(plan.value().at(i).sequence, static_cast<int>(i));
}

TEST(idnumber_make_test, kinds_nationalities_and_faults_name_the_word_they_fail_on)
{
    struct case_t {
        const char* kind;
        const char* region;
        const char* nationality;
        const char* invalid;
        const char* born;
        const char* age;
        make_part part;
        // Null where the wording is not compared, just the part. A null in the word fields above
        // leaves that word out of the request.
        const char* message;
    } cases[] = {
        {"foreign-2017", nullptr, nullptr, nullptr, nullptr, nullptr, make_part::kind,
         "make composes resident, permit-hk, permit-mo, permit-tw or foreign-2023 numbers, not 'foreign-2017'"},
        {"alien", nullptr, nullptr, nullptr, nullptr, nullptr, make_part::kind, nullptr},
        {"permit-hk", "广东省", nullptr, nullptr, nullptr, nullptr, make_part::region,
         "a permit-hk number's address code is always 810000"},
        {"foreign-2023", "440104", nullptr, nullptr, nullptr, nullptr, make_part::region,
         "a foreign-2023 number's region is a province (the office that took the application)"},
        {nullptr, nullptr, "USA", nullptr, nullptr, nullptr, make_part::nationality,
         "only a foreign-2023 number carries a nationality"},
        {"foreign-2023", nullptr, "中国", nullptr, nullptr, nullptr, make_part::nationality,
         "China is no foreigner's nationality"},
        {"foreign-2023", nullptr, "Narnia", nullptr, nullptr, nullptr, make_part::nationality,
         "no nationality is coded or named 'Narnia'"},
        {nullptr, nullptr, nullptr, "check,bogus", nullptr, nullptr, make_part::invalid, "no fault is named 'bogus'"},
        {nullptr, nullptr, nullptr, "china", nullptr, nullptr, make_part::invalid,
         "no resident number carries the fault china"},
        {"permit-tw", nullptr, nullptr, "date,period", nullptr, nullptr, make_part::invalid,
         "no permit-tw number carries the fault period"},
        {nullptr, nullptr, nullptr, nullptr, "0000", nullptr, make_part::born,
         "'0000' is before the earliest birth date 1900-01-01"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, "130", make_part::age,
         "'130' means born before the earliest birth date 1900-01-01"},
    };
    for (const case_t& c : cases) {
        make_request r = request(1);
        // The null test has to come before the assignment, because building a std::string from a
        // null pointer is undefined behaviour.
        const auto set = [](std::optional<std::string>& word, const char* text) {
            if (text)
                word = text;
        };
        set(r.kind, c.kind);
        set(r.region, c.region);
        set(r.nationality, c.nationality);
        set(r.invalid, c.invalid);
        set(r.born, c.born);
        set(r.age, c.age);
        auto plan = plan_make(r, as_of, regions);
        ASSERT_FALSE(plan) << part_name(c.part);
        EXPECT_EQ(plan.cause().part, c.part);
        if (c.message) {
            EXPECT_EQ(plan.error(), c.message);
        }
    }
    // Born partly before the earliest date: only the dates from it on are drawn.
    make_request r = request(1);
    r.born = "1899..1900-01-01";
    r.region = "440104";
    auto plan = plan_make(r, as_of, regions);
    ASSERT_TRUE(plan);
    // Of the whole range one day is left, 1900-01-01, and one code on one day gives 1000 numbers.
    // A range that lies wholly before that day fails instead, as the case '0000' does.
    EXPECT_EQ(plan.value().space().size(), 1000u);
}

// Every kind make composes, on several seeds and as-of dates: each number passes check as its kind and is
// distinct; each near miss fails with exactly the reason of its fault and keeps its kind (a wrong length's is
// the kind it is a character short or long of), and every fault named turns up.
TEST(idnumber_make_test, made_numbers_pass_as_their_kind_and_near_misses_fail_with_exactly_their_fault)
{
    struct case_t {
        kind k;
        const char* region;
        const char* nationality;
        code_set codes;
    } cases[] = {
        {kind::resident, nullptr, nullptr, code_set::current},
        {kind::resident, "广东省", nullptr, code_set::current},
        {kind::resident, "4401", nullptr, code_set::period}, // retired codes among them
        {kind::permit_hk, nullptr, nullptr, code_set::current},
        {kind::permit_mo, nullptr, nullptr, code_set::current},
        {kind::permit_tw, nullptr, nullptr, code_set::current},
        {kind::foreign_2023, nullptr, nullptr, code_set::current},
        {kind::foreign_2023, "广东省", "日本", code_set::current},
    };
    // A year early in the history, leap days, years past it, and the last year four digits write.
    const civil_date as_ofs[] = {{2026, 12, 21}, {2000, 2, 29}, {1995, 12, 31}, {2024, 1, 1},
                                 {1986, 1, 1},   {2100, 2, 28}, {9999, 1, 1},   {9999, 12, 30}};
    const std::uint64_t seeds[] = {1, 2, 20261221};
    for (const case_t& c : cases)
        for (const civil_date& on : as_ofs)
            for (std::uint64_t seed : seeds) {
                std::string faults;
                std::vector<fault> named;
                // Faults the kind cannot carry are left out, since naming one makes plan_make
                // refuse the whole call, as it does for china on a resident number.
                for (fault f : all_faults)
                    if (fault_applies(f, c.k)) {
                        faults.append(faults.empty() ? "" : ",").append(fault_code(f));
                        named.push_back(f);
                    }
                // The count has to stay well above the number of faults named, because the last
                // check wants each of them to turn up among these numbers.
                make_request r = request(400);
                r.kind = std::string(kind_code(c.k));
                if (c.region)
                    r.region = c.region;
                if (c.nationality)
                    r.nationality = c.nationality;
                r.codes = c.codes;
                r.seed = seed;
                const std::string where = std::string(kind_code(c.k)) + " " + (c.region ? c.region : "") + " seed " +
                                          std::to_string(seed) + " as of " + std::to_string(on.year);

                auto valid = plan_make(r, on, regions);
                ASSERT_TRUE(valid) << where << ": " << valid.error();
                std::set<std::string> seen;
                for (std::uint64_t i = 0; i < valid.value().count(); ++i) {
                    const made m = valid.value().number(i);
                    // Checked as of the same date the plan was made for, and under the strict
                    // region rule, so a birth after that date or a code out of use for it would
                    // show up.
                    const check_result checked = check_number(m.text(), {on, region_rule::strict}, regions);
                    ASSERT_TRUE(checked.valid()) << where << ": " << m.text() << " " << checked.reasons;
                    ASSERT_EQ(checked.number_kind, c.k) << where << ": " << m.text();
                    EXPECT_FALSE(m.fault_carried);
                    seen.insert(std::string(m.text()));
                }
                // A set drops repeats, so equal sizes mean that no number was made twice. The plan
                // draws through a permutation of the space's indexes, which gives distinct indexes
                // for distinct i.
                EXPECT_EQ(seen.size(), valid.value().count()) << where;

                // Set on the same request after the valid run, so the near misses come from the
                // same words and seed as the valid numbers.
                r.invalid = faults;
                auto invalid = plan_make(r, on, regions);
                // The latest as-of date in the list is 9999-12-30, which leaves one day,
                // 9999-12-31, for a birth in the future. One day later, a call naming the fault
                // future would be refused.
                ASSERT_TRUE(invalid) << where << ": " << invalid.error();
                auto again = plan_make(r, on, regions);
                std::set<fault> carried;
                for (std::uint64_t i = 0; i < invalid.value().count(); ++i) {
                    const made m = invalid.value().number(i);
                    // Must stop the test here, because the optional is dereferenced on the next
                    // line.
                    ASSERT_TRUE(m.fault_carried) << where;
                    const fault f = *m.fault_carried;
                    carried.insert(f);
                    const check_result checked = check_number(m.text(), {on, region_rule::strict}, regions);
                    // Compares the whole set of reasons, so a near miss that is also wrong in a
                    // second way fails, not just one that lacks its own fault.
                    ASSERT_EQ(checked.reasons, reason_of(f))
                        << where << ": " << m.text() << " " << fault_code(f) << " " << checked.reasons;
                    EXPECT_EQ(checked.number_kind, c.k) << where << ": " << m.text();
                    // Both plans come from the same request, so the choice of fault and the way it
                    // is written in must depend on nothing but the words, the seed and the index.
                    EXPECT_EQ(again.value().number(i).text(), m.text()) << where;
                    if (f == fault::period) { // out of the region rule only: another rule takes it
                        EXPECT_TRUE(check_number(m.text(), {on, region_rule::known}, regions).valid()) << m.text();
                    }
                }
                // Equality works both ways: a named fault that never turned up fails here, and so
                // does a carried one that was not asked for.
                EXPECT_EQ(carried, std::set<fault>(named.begin(), named.end())) << where;
            }
}
