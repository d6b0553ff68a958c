// FF1 (NIST SP 800-38G): ten Feistel rounds whose round function is AES's CBC-MAC, from mbedTLS.
#include "ff1.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include <mbedtls/aes.h>

namespace velunor::idnumber {

namespace {

using block = std::array<std::uint8_t, 16>;

// A whole number of any size as base-2^32 limbs, least significant first; only what FF1 needs of it, all by
// small factors, so that no long division is needed.
struct big {
    std::vector<std::uint32_t> limbs;

    void multiply_add(std::uint32_t factor, std::uint32_t addend)
    {
        std::uint64_t carry = addend;
        for (std::uint32_t& limb : limbs) {
            const std::uint64_t t = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        if (carry)
            limbs.push_back(static_cast<std::uint32_t>(carry));
    }
    // Divides by `divisor` in place and returns the remainder.
    std::uint32_t divide(std::uint32_t divisor)
    {
        std::uint64_t rest = 0;
        for (std::size_t i = limbs.size(); i-- > 0;) {
            const std::uint64_t t = (rest << 32) | limbs[i];
            limbs[i] = static_cast<std::uint32_t>(t / divisor);
            rest = t % divisor;
        }
        while (!limbs.empty() && limbs.back() == 0)
            limbs.pop_back();
        return static_cast<std::uint32_t>(rest);
    }
    std::size_t bits() const
    {
        if (limbs.empty())
            return 0;
        std::size_t n = (limbs.size() - 1) * 32;
        for (std::uint32_t top = limbs.back(); top; top >>= 1)
            ++n;
        return n;
    }
    // Big-endian bytes, `size` of them (the high ones zero).
    void to_bytes(std::uint8_t* out, std::size_t size) const
    {
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t bit = 8 * (size - 1 - i);
            const std::size_t limb = bit / 32;
            out[i] = limb < limbs.size() ? static_cast<std::uint8_t>(limbs[limb] >> (bit % 32)) : 0;
        }
    }
};

// FF1's byte counts: b, the bytes of radix^v - 1 (which holds ceil(v * log2(radix)) bits), and d.
struct byte_counts {
    std::size_t b, d, power_bits;
};
byte_counts counts_of(std::uint32_t radix, std::size_t v)
{
    big power;
    power.limbs = {1};
    for (std::size_t i = 0; i < v; ++i)
        power.multiply_add(radix, 0);
    const std::size_t power_bits = power.bits();
    for (std::uint32_t& limb : power.limbs) // power >= 2: the borrow runs through zero limbs only
        if (limb-- != 0)
            break;
    const std::size_t b = (power.bits() + 7) / 8;
    return {b, 4 * ((b + 3) / 4) + 4, power_bits};
}

// The block P: the method, the radix, the split, the length and the tweak's length.
block p_block(std::uint32_t radix, std::size_t u, std::size_t n, std::size_t t)
{
    block p{1, 2, 1};
    p[3] = static_cast<std::uint8_t>(radix >> 16);
    p[4] = static_cast<std::uint8_t>(radix >> 8);
    p[5] = static_cast<std::uint8_t>(radix);
    p[6] = 10;
    p[7] = static_cast<std::uint8_t>(u);
    for (int i = 0; i < 4; ++i) {
        p[8 + i] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
        p[12 + i] = static_cast<std::uint8_t>(t >> (24 - 8 * i));
    }
    return p;
}

// The padding of Q after the tweak: Q's length is a multiple of 16.
std::size_t padding(std::size_t t, std::size_t b)
{
    return (16 - (t + b + 1) % 16) % 16;
}

} // namespace

struct ff1_key::context {
    mbedtls_aes_context aes;
};

ff1_key::ff1_key(std::span<const std::uint8_t> key) : context_(std::make_unique<context>())
{
    mbedtls_aes_init(&context_->aes);
    valid_ = (key.size() == 16 || key.size() == 24 || key.size() == 32) &&
             mbedtls_aes_setkey_enc(&context_->aes, key.data(), static_cast<unsigned>(key.size() * 8)) == 0;
}

ff1_key::~ff1_key()
{
    mbedtls_aes_free(&context_->aes);
}

void ff1_key::cipher(const std::uint8_t* in, std::uint8_t* out) const
{
    // mbedTLS takes the context as mutable, though enciphering a block only reads it.
    mbedtls_aes_crypt_ecb(&context_->aes, MBEDTLS_AES_ENCRYPT, in, out);
}

std::optional<ff1_small> ff1_small::make(const ff1_key& key, std::uint32_t radix, std::size_t length,
                                         std::span<const std::uint8_t> tweak)
{
    if (radix < 2 || radix > 65536 || length < 2 || tweak.size() > 0xffffffffu)
        return std::nullopt;
    const std::size_t u = length / 2, v = length - u;
    // radix^v within 56 bits, worked out without allocating (counts_of's numbers of any size).
    std::uint64_t power_u = 1, power_v = 1;
    for (std::size_t i = 0; i < v; ++i)
        if (__builtin_mul_overflow(power_v, std::uint64_t{radix}, &power_v) || power_v > (std::uint64_t{1} << 56))
            return std::nullopt;
    for (std::size_t i = 0; i < u; ++i)
        power_u *= radix;
    const std::size_t b = (static_cast<std::size_t>(std::bit_width(power_v - 1)) + 7) / 8;
    const byte_counts counts{b, 4 * ((b + 3) / 4) + 4, 0};
    ff1_small f;
    f.key_ = &key;
    f.power_u_ = power_u;
    f.power_v_ = power_v;
    f.b_ = static_cast<std::uint32_t>(counts.b);
    f.d_ = static_cast<std::uint32_t>(counts.d);
    const block p = p_block(radix, u, length, tweak.size());
    key.cipher(p.data(), f.chained_.data());
    // Q is the tweak, its padding, the round and NUM(B) in b bytes; all of it before the last block is the same
    // in every round.
    const std::size_t fixed = tweak.size() + padding(tweak.size(), counts.b);
    const std::size_t whole = fixed - (15 - counts.b);
    const auto fixed_byte = [&](std::size_t i) { return i < tweak.size() ? tweak[i] : std::uint8_t{0}; };
    for (std::size_t at = 0; at < whole; at += 16) {
        block x;
        for (std::size_t i = 0; i < 16; ++i)
            x[i] = f.chained_[i] ^ fixed_byte(at + i);
        key.cipher(x.data(), f.chained_.data());
    }
    for (std::size_t i = whole; i < fixed; ++i)
        f.last_[i - whole] = fixed_byte(i);
    f.round_at_ = static_cast<std::uint32_t>(fixed - whole);
    return f;
}

std::uint64_t ff1_small::round_value(int round, std::uint64_t half, std::uint64_t modulus) const
{
    block x = last_;
    x[round_at_] = static_cast<std::uint8_t>(round);
    for (std::uint32_t i = 0; i < b_; ++i)
        x[15 - i] = static_cast<std::uint8_t>(half >> (8 * i));
    for (std::size_t i = 0; i < 16; ++i)
        x[i] ^= chained_[i];
    block r;
    key_->cipher(x.data(), r.data());
    // y = NUM(S) mod radix^m, S the first d (8 or 12) bytes of R: the first eight as one number, then the
    // rest, each step below 2^64 as the modulus is at most 2^56.
    std::uint64_t high = 0;
    for (int i = 0; i < 8; ++i)
        high = high << 8 | r[static_cast<std::size_t>(i)];
    std::uint64_t y = high % modulus;
    if (d_ == 12) {
        if (modulus <= (std::uint64_t{1} << 32)) {
            const std::uint64_t low =
                std::uint64_t{r[8]} << 24 | std::uint64_t{r[9]} << 16 | std::uint64_t{r[10]} << 8 | r[11];
            y = (y << 32 | low) % modulus;
        } else {
            for (std::size_t i = 8; i < 12; ++i)
                y = (y << 8 | r[i]) % modulus;
        }
    }
    return y;
}

void ff1_small::rounds(std::uint64_t& a, std::uint64_t& b, bool forward) const
{
    if (forward) {
        for (int i = 0; i < 10; ++i) {
            const std::uint64_t modulus = i % 2 == 0 ? power_u_ : power_v_;
            std::uint64_t c = a + round_value(i, b, modulus); // both below the modulus
            if (c >= modulus)
                c -= modulus;
            a = b;
            b = c;
        }
        return;
    }
    for (int i = 9; i >= 0; --i) {
        const std::uint64_t modulus = i % 2 == 0 ? power_u_ : power_v_;
        const std::uint64_t y = round_value(i, a, modulus);
        const std::uint64_t c = b >= y ? b - y : b + modulus - y;
        b = a;
        a = c;
    }
}

std::uint64_t ff1_small::encrypt(std::uint64_t value) const
{
    std::uint64_t a = value / power_v_, b = value % power_v_;
    rounds(a, b, true);
    return a * power_v_ + b;
}

std::uint64_t ff1_small::decrypt(std::uint64_t value) const
{
    std::uint64_t a = value / power_v_, b = value % power_v_;
    rounds(a, b, false);
    return a * power_v_ + b;
}

struct ff1::state {
    ff1_key key;
    std::uint32_t radix = 0;
    std::size_t n = 0, u = 0, v = 0, b = 0, d = 0;
    std::vector<std::uint8_t> tweak;
    std::optional<ff1_small> small; // none on the exact path

    explicit state(std::span<const std::uint8_t> k) : key(k) {}

    // The exact round function: the last m numerals of y in the radix, least significant first.
    void exact_round(int round, const std::vector<std::uint32_t>& half, std::size_t m,
                     std::vector<std::uint32_t>& y_digits) const
    {
        big number;
        for (std::uint32_t numeral : half)
            number.multiply_add(radix, numeral);
        std::vector<std::uint8_t> q(tweak);
        q.resize(tweak.size() + padding(tweak.size(), b), 0);
        q.push_back(static_cast<std::uint8_t>(round));
        const std::size_t at = q.size();
        q.resize(at + b);
        number.to_bytes(q.data() + at, b);
        const block p = p_block(radix, u, n, tweak.size());
        block r{};
        key.cipher(p.data(), r.data());
        for (std::size_t at_block = 0; at_block < q.size(); at_block += 16) {
            block x;
            for (std::size_t i = 0; i < 16; ++i)
                x[i] = r[i] ^ q[at_block + i];
            key.cipher(x.data(), r.data());
        }
        // S: R, then R xor [j]^16 enciphered for j = 1, 2, ... while fewer than d bytes.
        std::vector<std::uint8_t> s(r.begin(), r.end());
        for (std::uint32_t j = 1; s.size() < d; ++j) {
            block x = r, e;
            for (int i = 0; i < 4; ++i)
                x[12 + i] ^= static_cast<std::uint8_t>(j >> (24 - 8 * i));
            key.cipher(x.data(), e.data());
            s.insert(s.end(), e.begin(), e.end());
        }
        big y;
        for (std::size_t i = 0; i < d; ++i)
            y.multiply_add(256, s[i]);
        y_digits.resize(m);
        for (std::size_t i = 0; i < m; ++i)
            y_digits[i] = y.divide(radix);
    }

    void exact_cipher(const std::uint32_t* in, std::uint32_t* out, bool forward) const
    {
        std::vector<std::uint32_t> a(in, in + u), bb(in + u, in + n), y;
        for (int step = 0; step < 10; ++step) {
            const int i = forward ? step : 9 - step;
            const std::size_t m = i % 2 == 0 ? u : v;
            // Forward: C = A + y of B; back: C = B - y of A; both mod radix^m, numeral by numeral.
            const std::vector<std::uint32_t>& into = forward ? a : bb;
            exact_round(i, forward ? bb : a, m, y);
            std::vector<std::uint32_t> c(m);
            std::int64_t carry = 0;
            for (std::size_t k = 0; k < m; ++k) {
                const std::size_t at = m - 1 - k;
                std::int64_t t = std::int64_t{into[at]} + (forward ? std::int64_t{y[k]} : -std::int64_t{y[k]}) + carry;
                carry = 0;
                if (t >= std::int64_t{radix}) {
                    t -= radix;
                    carry = 1;
                } else if (t < 0) {
                    t += radix;
                    carry = -1;
                }
                c[at] = static_cast<std::uint32_t>(t);
            }
            if (forward) {
                a = std::move(bb);
                bb = std::move(c);
            } else {
                bb = std::move(a);
                a = std::move(c);
            }
        }
        std::copy(a.begin(), a.end(), out);
        std::copy(bb.begin(), bb.end(), out + u);
    }

    void numerals(const std::uint32_t* in, std::uint32_t* out, bool forward) const
    {
        if (!small)
            return exact_cipher(in, out, forward);
        std::uint64_t a = 0, bv = 0;
        for (std::size_t i = 0; i < u; ++i)
            a = a * radix + in[i];
        for (std::size_t i = u; i < n; ++i)
            bv = bv * radix + in[i];
        small->rounds(a, bv, forward);
        for (std::size_t i = n; i-- > u; bv /= radix)
            out[i] = static_cast<std::uint32_t>(bv % radix);
        for (std::size_t i = u; i-- > 0; a /= radix)
            out[i] = static_cast<std::uint32_t>(a % radix);
    }
};

result<ff1> ff1::made(std::span<const std::uint8_t> key, std::uint32_t radix, std::size_t length,
                      std::span<const std::uint8_t> tweak, bool exact)
{
    if (key.size() != 16 && key.size() != 24 && key.size() != 32)
        return said([](language l) { return say(l, "an AES key has 16, 24 or 32 bytes"); });
    if (radix < 2 || radix > 65536)
        return said([](language l) { return say(l, "FF1's radix is 2 to 65536"); });
    if (length < 2 || length > 0xffffffffu || tweak.size() > 0xffffffffu)
        return said([](language l) { return say(l, "FF1's numeral strings have 2 numerals or more"); });
    auto s = std::make_shared<ff1::state>(key);
    if (!s->key.valid())
        return said([](language l) { return say(l, "the AES key was refused"); });
    s->radix = radix;
    s->n = length;
    s->u = length / 2;
    s->v = length - s->u;
    s->tweak.assign(tweak.begin(), tweak.end());
    const byte_counts counts = counts_of(radix, s->v);
    s->b = counts.b;
    s->d = counts.d;
    // The 64-bit path takes the halves as values, each below 2^56; the exact one any length.
    if (!exact)
        s->small = ff1_small::make(s->key, radix, length, s->tweak);
    return ff1(std::move(s));
}

result<ff1> ff1::create(std::span<const std::uint8_t> key, std::uint32_t radix, std::size_t length,
                        std::span<const std::uint8_t> tweak)
{
    return made(key, radix, length, tweak, false);
}

result<ff1> ff1::create_exact(std::span<const std::uint8_t> key, std::uint32_t radix, std::size_t length,
                              std::span<const std::uint8_t> tweak)
{
    return made(key, radix, length, tweak, true);
}

void ff1::encrypt(const std::uint32_t* in, std::uint32_t* out) const
{
    state_->numerals(in, out, true);
}

void ff1::decrypt(const std::uint32_t* in, std::uint32_t* out) const
{
    state_->numerals(in, out, false);
}

std::uint64_t ff1::encrypt(std::uint64_t value) const
{
    return state_->small->encrypt(value);
}

std::uint64_t ff1::decrypt(std::uint64_t value) const
{
    return state_->small->decrypt(value);
}

std::uint32_t ff1::radix() const
{
    return state_->radix;
}

std::size_t ff1::length() const
{
    return state_->n;
}

bool ff1::exact() const
{
    return !state_->small;
}

} // namespace velunor::idnumber
