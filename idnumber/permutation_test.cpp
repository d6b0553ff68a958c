// The seeded permutation: a bijection of [0, size) for awkward sizes, keyed by the seed, and fixed forever.
#include "permutation.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

using namespace velunor::idnumber;

TEST(idnumber_permutation_test, every_index_has_one_image_below_the_size)
{
    // One, a power of two, one past it, a width's boundary (4^k), a prime, one day's sequence codes.
    for (std::uint64_t size : {1u, 2u, 3u, 4u, 5u, 500u, 1000u, 1024u, 1025u, 4096u, 4097u, 65537u, 100003u}) {
        for (std::uint64_t seed : {0u, 1u, 0xffffffffu}) {
            const permutation p(size, seed);
            std::vector<bool> seen(size);
            for (std::uint64_t i = 0; i < size; ++i) {
                const std::uint64_t image = p(i);
                ASSERT_LT(image, size) << "size " << size << " seed " << seed;
                ASSERT_FALSE(seen[image]) << "size " << size << " seed " << seed << ": twice " << image;
                seen[image] = true;
            }
        }
    }
}

TEST(idnumber_permutation_test, seeds_give_different_orders)
{
    const permutation a(1000000, 1), b(1000000, 2);
    int same = 0;
    for (std::uint64_t i = 0; i < 1000; ++i)
        same += a(i) == b(i);
    EXPECT_LT(same, 5);
    // Nor is it near the identity.
    int fixed = 0;
    for (std::uint64_t i = 0; i < 1000; ++i)
        fixed += a(i) == i;
    EXPECT_LT(fixed, 5);
}

TEST(idnumber_permutation_test, images_are_fixed_for_a_seed)
{
    // The mapping is a promise to users (the same seed gives the same numbers in every later version):
    // these figures follow from the written-down mixer, key schedule and rounds alone.
    EXPECT_EQ(mix64(0), 0u);
    EXPECT_EQ(mix64(1), 0x5692161d100b05e5u);
    const permutation p(1000000000000u, 1);
    const std::uint64_t expected[] = {500926995805u, 806294881450u, 800993926841u, 755345113824u, 942571171031u};
    for (std::uint64_t i = 0; i < 5; ++i)
        EXPECT_EQ(p(i), expected[i]) << i;
}
