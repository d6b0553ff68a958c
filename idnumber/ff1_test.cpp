// FF1 against NIST's nine sample vectors, on both paths, and its permutations reversed.
#include "ff1.hpp"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace velunor::idnumber;

namespace {

// Reads tab-separated samples, turns their hex and digit text into bytes and numerals, and checks
// ff1 against them in both directions. The first test runs every sample through create and
// create_exact, so the two ways of doing the arithmetic must agree with the same expected cipher
// text. The second needs no reference data: it compares the value and numeral forms with each
// other, undoes what it enciphered, and tries parameters that create must refuse.
std::vector<std::uint8_t> from_hex(const std::string& hex)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::vector<std::uint32_t> numerals(const std::string& text)
{
    std::vector<std::uint32_t> out;
    // Digits give 0 to 9 and lower-case letters go on from 10, so "9a" becomes 9, 10 and 'z' is
    // 35, the last numeral of radix 36.
    for (char c : text)
        out.push_back(c <= '9' ? static_cast<std::uint32_t>(c - '0') : static_cast<std::uint32_t>(c - 'a' + 10));
    return out;
}

struct sample {
    std::string name, key, tweak, plain, cipher;
    std::uint32_t radix;
};

std::vector<sample> samples()
{
    std::ifstream in(VELUNOR_FF1_SAMPLES);
    std::vector<sample> out;
    // A file that cannot be opened ends this loop at once and gives an empty list, which the count
    // of nine in the first test turns into a failure.
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        sample s;
        std::string radix;
        std::getline(fields, s.name, '\t');
        std::getline(fields, s.key, '\t');
        // An empty tweak still takes up its place between two tabs: getline then yields an empty
        // string and the later fields stay in step.
        std::getline(fields, s.tweak, '\t');
        std::getline(fields, radix, '\t');
        std::getline(fields, s.plain, '\t');
        std::getline(fields, s.cipher, '\t');
        s.radix = static_cast<std::uint32_t>(std::stoul(radix));
        out.push_back(s);
    }
    return out;
}

} // namespace

TEST(idnumber_ff1_test, nist_samples_on_both_paths)
{
    const std::vector<sample> all = samples();
    ASSERT_EQ(all.size(), 9u);
    for (const sample& s : all) {
        SCOPED_TRACE("sample " + s.name);
        const std::vector<std::uint8_t> key = from_hex(s.key), tweak = from_hex(s.tweak);
        const std::vector<std::uint32_t> plain = numerals(s.plain), expected = numerals(s.cipher);
        for (bool exact : {false, true}) {
            SCOPED_TRACE(exact ? "exact" : "64-bit");
            auto made = exact ? ff1::create_exact(key, s.radix, plain.size(), tweak)
                              : ff1::create(key, s.radix, plain.size(), tweak);
            ASSERT_TRUE(made) << made.error();
            // Pins the path as well as the result: if create chose the exact path for a sample,
            // both passes would test the same arithmetic.
            EXPECT_EQ(made.value().exact(), exact);
            std::vector<std::uint32_t> out(plain.size()), back(plain.size());
            made.value().encrypt(plain.data(), out.data());
            EXPECT_EQ(out, expected);
            made.value().decrypt(out.data(), back.data());
            EXPECT_EQ(back, plain);
        }
    }
}

TEST(idnumber_ff1_test, values_and_long_strings_go_back_and_forth)
{
    const std::vector<std::uint8_t> key(32, 7), tweak{1, 2, 3};
    // A value's permutation is its numerals' (radix 1000 of three numerals, as a masker's class of 10^9).
    const auto small = ff1::create(key, 1000, 3, tweak);
    ASSERT_TRUE(small);
    for (std::uint64_t value : {0ull, 1ull, 123456789ull, 999999999ull}) {
        const std::uint64_t masked = small.value().encrypt(value);
        EXPECT_LT(masked, 1000000000ull);
        EXPECT_EQ(small.value().decrypt(masked), value);
        std::uint32_t digits[3] = {static_cast<std::uint32_t>(value / 1000000),
                                   static_cast<std::uint32_t>(value / 1000 % 1000),
                                   static_cast<std::uint32_t>(value % 1000)};
        // Enciphers in place, which the interface allows. For 123456789 the numerals are 123, 456
        // and 789, and joining the results again in base 1000 must give the masked value.
        small.value().encrypt(digits, digits);
        EXPECT_EQ((std::uint64_t{digits[0]} * 1000 + digits[1]) * 1000 + digits[2], masked);
    }
    // A string too long for 64 bits (b of 17 bytes: S spans two AES blocks) on the exact path, and the largest
    // radix.
    for (const auto& [radix, length] : {std::pair<std::uint32_t, std::size_t>{10, 80}, {65536, 9}, {2, 3}}) {
        SCOPED_TRACE(radix);
        const auto cipher = ff1::create(key, radix, length, tweak);
        ASSERT_TRUE(cipher);
        std::vector<std::uint32_t> in(length), out(length), back(length);
        for (std::size_t i = 0; i < length; ++i)
            in[i] = static_cast<std::uint32_t>((i * 7919 + 3) % radix);
        cipher.value().encrypt(in.data(), out.data());
        // Holds for these fixed inputs, not in general: a permutation may map a string to itself,
        // quite likely among 8 values, so a new key, tweak or input could fail here with a correct
        // cipher.
        EXPECT_NE(out, in);
        cipher.value().decrypt(out.data(), back.data());
        EXPECT_EQ(back, in);
    }
    // Each call breaks one limit: radix below 2, radix above 65536, length below 2, and a key of
    // 20 bytes.
    EXPECT_FALSE(ff1::create(key, 1, 4, tweak));
    EXPECT_FALSE(ff1::create(key, 65537, 4, tweak));
    EXPECT_FALSE(ff1::create(key, 10, 1, tweak));
    EXPECT_FALSE(ff1::create(std::vector<std::uint8_t>(20, 1), 10, 6, tweak));
}
