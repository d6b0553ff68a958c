// Masking: the words of a keep and a key file, and what a masker makes of numbers and near misses.
#include "mask.hpp"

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
