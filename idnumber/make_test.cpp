// A make call's words: each failure names its part, constraints meet, and a seed fixes the order.
#include "make.hpp"

#include <gtest/gtest.h>

#include <set>

#include "layout.hpp"

using namespace velunor::idnumber;

namespace {

const registry& regions = registry::instance();
constexpr civil_date as_of{2026, 12, 21};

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
    make_request r = request(1);
    r.region = "no such place";
    cases.push_back({r, make_part::region});
    r = request(1);
    r.born = "1990-13";
    cases.push_back({r, make_part::born});
    r = request(1);
    r.age = "65..18";
    cases.push_back({r, make_part::age});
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
    EXPECT_EQ(plan_make(cases.back().request, as_of, regions).error(), "1001 is more than the 1000 numbers that fit");
}

TEST(idnumber_make_test, a_region_that_leaves_nothing_says_so)
{
    struct case_t {
        const char* region;
        code_set codes;
        bool all;
        make_part part;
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
    auto before = plan_make(xiangyang, {2005, 6, 1}, regions);
    ASSERT_FALSE(before);
    EXPECT_EQ(before.error(), "'襄阳市' holds no code that numbers carry among the codes in use in 2024 up to the "
                              "as-of date");
    // Births that leave nothing are no fault of the region.
    make_request r = request(1);
    r.region = "440104";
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
    EXPECT_EQ(plan.value().space().size(), 355u * 1000);
    std::set<std::int64_t> days;
    for (std::uint64_t i = 0; i < plan.value().count(); ++i)
        days.insert(day_number(plan.value().at(i).birth));
    EXPECT_GE(*days.begin(), day_number({1990, 1, 1}));
    EXPECT_LE(*days.rbegin(), day_number({1990, 12, 21}));

    auto again = plan_make(r, as_of, regions);
    r.seed = 8;
    auto other = plan_make(r, as_of, regions);
    bool differs = false;
    for (std::uint64_t i = 0; i < 500; ++i) {
        EXPECT_EQ(day_number(plan.value().at(i).birth), day_number(again.value().at(i).birth));
        differs = differs || plan.value().at(i).sequence != other.value().at(i).sequence;
    }
    EXPECT_TRUE(differs);
}

TEST(idnumber_make_test, all_without_a_seed_runs_in_index_order)
{
    make_request r;
    r.all = true;
    r.region = "440104";
    r.born = "1990-05-17";
    auto plan = plan_make(r, as_of, regions);
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan.value().count(), 1000u);
    for (std::uint64_t i = 0; i < 1000; ++i)
        EXPECT_EQ(plan.value().at(i).sequence, static_cast<int>(i));
}
