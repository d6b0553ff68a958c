// FF1, the format-preserving cipher of NIST SP 800-38G, over AES-128, -192 or -256 from mbedTLS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace velunor::idnumber {

// One key, radix, length and tweak, with what depends only on them worked out once: the key schedule, the
// cipher state after the fixed block P and after the tweak's whole blocks, and the byte counts b and d, which
// are integers (bytes of radix^v - 1) rather than logarithms, so that every platform agrees.
class ff1 {
public:
    // key: 16, 24 or 32 bytes; radix 2..65536; length 2 or more; a tweak of any length. The caller decides
    // whether a domain is big enough to protect anything (the standard asks radix^length >= 1,000,000).
    static result<ff1> create(std::span<const std::uint8_t> key, std::uint32_t radix, std::size_t length,
                              std::span<const std::uint8_t> tweak);
    // The same with exact arithmetic on numbers of any size, as a long numeral string needs: what the 64-bit
    // path is checked against.
    static result<ff1> create_exact(std::span<const std::uint8_t> key, std::uint32_t radix, std::size_t length,
                                    std::span<const std::uint8_t> tweak);

    // Numerals (each below the radix) of `length()`, in and out; in and out may be the same.
    void encrypt(const std::uint32_t* in, std::uint32_t* out) const;
    void decrypt(const std::uint32_t* in, std::uint32_t* out) const;

    // A numeral string's value (the most significant numeral first), below radix^length: the same permutation
    // as the numerals', for a cipher that is not exact() and whose radix^length fits 64 bits.
    std::uint64_t encrypt(std::uint64_t value) const;
    std::uint64_t decrypt(std::uint64_t value) const;

    std::uint32_t radix() const;
    std::size_t length() const;
    bool exact() const; // the path of numbers of any size

    struct state;

private:
    explicit ff1(std::shared_ptr<const state> s) : state_(std::move(s)) {}
    std::shared_ptr<const state> state_;
};

} // namespace velunor::idnumber
