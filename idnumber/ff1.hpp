// FF1, the format-preserving cipher of NIST SP 800-38G, over AES-128, -192 or -256 from mbedTLS.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace velunor::idnumber {

// An AES key's schedule, made once for any number of FF1 domains and tweaks; mbedTLS wipes it when it goes.
class ff1_key {
public:
    // 16, 24 or 32 bytes; an empty key (valid() false) for any other size.
    explicit ff1_key(std::span<const std::uint8_t> key);
    ~ff1_key();
    ff1_key(const ff1_key&) = delete;
    ff1_key& operator=(const ff1_key&) = delete;
    bool valid() const { return valid_; }
    // One block enciphered.
    void cipher(const std::uint8_t* in, std::uint8_t* out) const;

private:
    struct context;
    std::unique_ptr<context> context_;
    bool valid_ = false;
};

// FF1 for a domain whose halves fit 56 bits (radix^(length - length / 2) <= 2^56): made on the stack for each
// tweak, allocating nothing, as the masker makes one for each class; the cipher state after P and the tweak's
// whole blocks is worked out once. Values are numeral strings read as whole numbers, the most significant numeral first.
class ff1_small {
public:
    // radix 2..65536, length 2 or more, halves within 56 bits; nullopt for any other domain. The values of
    // encrypt and decrypt need a whole that fits 64 bits too; rounds takes the halves of any.
    static std::optional<ff1_small> make(const ff1_key& key, std::uint32_t radix, std::size_t length,
                                         std::span<const std::uint8_t> tweak);
    std::uint64_t encrypt(std::uint64_t value) const;
    std::uint64_t decrypt(std::uint64_t value) const;
    std::uint64_t domain() const { return power_u_ * power_v_; } // radix^length, when it fits

    // The ten rounds on the halves' values (u and v numerals), forward or back.
    void rounds(std::uint64_t& a, std::uint64_t& b, bool forward) const;

private:
    ff1_small() = default;
    std::uint64_t round_value(int round, std::uint64_t half, std::uint64_t modulus) const;

    const ff1_key* key_ = nullptr;
    std::uint64_t power_u_ = 0, power_v_ = 0;
    std::uint32_t b_ = 0, d_ = 0, round_at_ = 0;
    std::array<std::uint8_t, 16> chained_{}, last_{};
};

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
    static result<ff1> made(std::span<const std::uint8_t> key, std::uint32_t radix, std::size_t length,
                            std::span<const std::uint8_t> tweak, bool exact);
    explicit ff1(std::shared_ptr<const state> s) : state_(std::move(s)) {}
    std::shared_ptr<const state> state_;
};

} // namespace velunor::idnumber
