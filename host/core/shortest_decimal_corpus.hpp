// The doubles on which the shortest decimal text is checked against the standard library's std::to_chars,
// shared by the native suite and the test program that runs under Wine.
#pragma once

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace velunor::decimal_corpus {

// The standard library's shortest text, the reference.
inline std::string reference_text(double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc{} ? std::string(buffer, end) : std::string("(to_chars failed)");
}

// Calls visit(value) for each double of the corpus: the values without digits, every power of two with its
// neighbours (where the gap below is half the gap above), whole numbers around 2^53 and up to 10^23 (where
// %f's text becomes longer than %e's, and %f needs digits beyond the shortest ones), decimal texts of 1 to 17
// significant digits across the whole exponent range read back (where the shortest text is short), and
// `random_count` values of random bits, half of them subnormal or near the ends of the range.
template <class Visit>
void for_each_value(std::uint64_t random_count, Visit&& visit)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    for (const double value :
         {0.0, 1.0, 0.1, 0.5, 2.0, 10.0, std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
          std::numeric_limits<double>::max(), std::nextafter(std::numeric_limits<double>::min(), 0.0), infinity,
          std::numeric_limits<double>::quiet_NaN()}) {
        visit(value);
        visit(-value);
    }
    for (int exponent = -1074; exponent <= 1023; ++exponent) {
        const double power = std::ldexp(1.0, exponent);
        visit(power);
        visit(std::nextafter(power, 0.0));
        visit(std::nextafter(power, infinity));
    }
    for (int exponent = 50; exponent <= 77; ++exponent)
        for (std::uint64_t odd = 1; odd < 2048; odd += 2)
            visit(std::ldexp(static_cast<double>(odd), exponent));
    for (int power = 14; power <= 23; ++power)
        for (int lead = 1; lead <= 99; ++lead) {
            const double value = lead * std::pow(10.0, power - 1);
            visit(value);
            visit(std::nextafter(value, 0.0));
            visit(std::nextafter(value, infinity));
        }

    std::mt19937_64 random(20261221);
    char text[64];
    for (int exponent = -343; exponent <= 310; ++exponent)
        for (int length = 1; length <= 17; ++length) {
            const std::uint64_t limit = static_cast<std::uint64_t>(std::pow(10.0, length));
            const std::uint64_t digits = random() % limit;
            std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(digits), exponent);
            visit(std::strtod(text, nullptr));
        }
    for (std::uint64_t i = 0; i < random_count; ++i) {
        std::uint64_t bits = random();
        // Exponent fields 0 (subnormal), 1, 0x7fe or one near them, for every other draw.
        if (i % 2 == 1) {
            static constexpr std::uint64_t fields[] = {0, 0, 1, 2, 0x7fd, 0x7fe};
            bits = (bits & ~(std::uint64_t{0x7ff} << 52)) | (fields[(bits >> 8) % 6] << 52);
        }
        visit(std::bit_cast<double>(bits));
    }
}

} // namespace velunor::decimal_corpus
