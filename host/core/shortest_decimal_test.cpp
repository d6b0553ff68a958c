// Tests of the shortest decimal text: the printf-like forms it chooses, and agreement with std::to_chars.
#include "shortest_decimal.hpp"
#include "shortest_decimal_corpus.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

using namespace velunor;

TEST(shortest_decimal_test, shortest_text_in_the_shorter_of_the_fixed_and_exponent_forms)
{
    const std::pair<double, std::string_view> rows[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1.5, "1.5"},
        {-0.25, "-0.25"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {100.0, "100"},
        // As long in either form: the fixed one.
        {10000.0, "10000"},
        {100000.0, "1e+05"},
        {0.001, "0.001"},
        {0.0001, "1e-04"},
        {0.00001, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {1e300, "1e+300"},
        {1e-300, "1e-300"},
        {5e-324, "5e-324"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {9007199254740993.0, "9007199254740992"},
        // The fixed form is shorter, and beyond the 17 shortest digits it holds the value's own.
        {18446744073709551616.0, "18446744073709551616"},
        {123456789012345680000.0, "123456789012345683968"},
        {1e20, "1e+20"},
        {1e22, "1e+22"},
        {1e23, "1e+23"},
        {-1e23, "-1e+23"},
        // The nearest of the shortest texts: 2^-44 is 5.684341886080801486968994140625e-14.
        {0x1p-44, "5.684341886080802e-14"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& [value, text] : rows)
        EXPECT_EQ(shortest_decimal(value), text) << decimal_corpus::reference_text(value);
}

TEST(shortest_decimal_test, agrees_with_to_chars_on_the_corpus)
{
    std::uint64_t checked = 0, differing = 0;
    decimal_corpus::for_each_value(1'000'000, [&](double value) {
        ++checked;
        const std::string text = shortest_decimal(value), expected = decimal_corpus::reference_text(value);
        if (text != expected && ++differing <= 20)
            ADD_FAILURE() << std::hexfloat << value << ": " << text << " where to_chars writes " << expected;
    });
    EXPECT_EQ(differing, 0u) << "of " << checked;
    EXPECT_GT(checked, 1'000'000u);
}
