// A keyed bijection of [0, size): a balanced Feistel network with cycle-walking, keyed by a SplitMix64 seed.
#pragma once

#include <cstdint>

namespace velunor::idnumber {

// The SplitMix64 finaliser.
inline std::uint64_t mix64(std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

class permutation {
public:
    static constexpr int rounds = 6;

    permutation(std::uint64_t size, std::uint64_t seed);

    std::uint64_t size() const { return size_; }
    // The image of an index below size().
    std::uint64_t operator()(std::uint64_t index) const
    {
        std::uint64_t value = encrypt(index);
        while (value >= size_) // cycle-walking: the cycle through `index` comes back below size()
            value = encrypt(value);
        return value;
    }

private:
    std::uint64_t encrypt(std::uint64_t value) const
    {
        std::uint64_t left = value >> half_bits_;
        std::uint64_t right = value & half_mask_;
        for (int r = 0; r < rounds; ++r) {
            const std::uint64_t next = left ^ (mix64(right ^ keys_[r]) & half_mask_);
            left = right;
            right = next;
        }
        return (left << half_bits_) | right;
    }

    std::uint64_t size_;
    int half_bits_;
    std::uint64_t half_mask_;
    std::uint64_t keys_[rounds];
};

} // namespace velunor::idnumber
