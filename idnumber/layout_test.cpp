// The layout's check character and composition against the standard's and the page's worked examples.
#include "layout.hpp"

#include <string>

#include <gtest/gtest.h>

using namespace velunor::idnumber;

TEST(idnumber_layout_test, check_character_of_known_numbers)
{
    struct case_t {
        const char* number;
    };
    // The standard's own example; the page's worked example (weighted sum 266, remainder 2, X).
    for (const char* number : {"11010519491231002X", "42011119870605174X"}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(check_character(number), number[17]);
    }
}

TEST(idnumber_layout_test, each_remainder_maps_to_its_character)
{
    // Bodies whose weighted sum has every remainder modulo 11: the check value plus the sum leaves 1.
    for (int remainder = 0; remainder < 11; ++remainder) {
        std::string body(17, '0');
        // Position 8 weighs 1, so its digit is the sum; 10 is 8 there and 1 at position 17, which weighs 2.
        if (remainder < 10)
            body[7] = static_cast<char>('0' + remainder);
        else {
            body[7] = '8';
            body[16] = '1';
        }
        const char c = check_character(body.c_str());
        const int value = c == 'X' ? 10 : c - '0';
        EXPECT_EQ((remainder + value) % 11, 1) << "remainder " << remainder;
    }
}

TEST(idnumber_layout_test, compose_writes_every_field_in_place)
{
    char out[18];
    compose(420111, 1987, 6, 5, 174, out);
    EXPECT_EQ(std::string(out, 18), "42011119870605174X");
    compose(110105, 1949, 12, 31, 2, out);
    EXPECT_EQ(std::string(out, 18), "11010519491231002X");
    compose(441900, 9, 1, 9, 999, out); // leading zeros in every field
    EXPECT_EQ(std::string(out, 17), "44190000090109999");
}
