// A keyed bijection of [0, size): the key schedule and the width of the network.
#include "permutation.hpp"

namespace velunor::idnumber {

permutation::permutation(std::uint64_t size, std::uint64_t seed) : size_(size)
{
    // The smallest even width of at least two bits whose range covers every index.
    int bits = 2;
    while (bits < 64 && (std::uint64_t{1} << bits) < size)
        bits += 2;
    half_bits_ = bits / 2;
    half_mask_ = (std::uint64_t{1} << half_bits_) - 1;
    // Round key r is the mixer of the seed plus (r + 1) times the golden-ratio increment, SplitMix64's stream.
    for (int r = 0; r < rounds; ++r)
        keys_[r] = mix64(seed + static_cast<std::uint64_t>(r + 1) * 0x9e3779b97f4a7c15ULL);
}

} // namespace velunor::idnumber
