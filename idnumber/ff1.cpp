// FF1 (NIST SP 800-38G): ten Feistel rounds whose round function is AES's CBC-MAC, from mbedTLS.
#include "ff1.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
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
    // Big-endian bytes, `size` of them (the high ones dropped or zero).
    void to_bytes(std::uint8_t* out, std::size_t size) const
    {
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t bit = 8 * (size - 1 - i);
            const std::size_t limb = bit / 32;
            out[i] = limb < limbs.size() ? static_cast<std::uint8_t>(limbs[limb] >> (bit % 32)) : 0;
        }
    }
};

} // namespace

struct ff1::state {
    mbedtls_aes_context aes;
    std::uint32_t radix = 0;
    std::size_t n = 0, u = 0, v = 0, b = 0, d = 0;
    std::vector<std::uint8_t> tweak;
    bool exact = false;
    // The 64-bit path: radix^u and radix^v, the CBC state after P and the tweak's fixed blocks, and the last
    // block's fixed bytes (those before the round number).
    std::uint64_t power_u = 0, power_v = 0;
    block chained{};
    block last{};
    std::size_t round_at = 0; // where the round number stands in the last block

    state() { mbedtls_aes_init(&aes); }
    ~state() { mbedtls_aes_free(&aes); } // mbedTLS wipes the key schedule
    state(const state&) = delete;
    state& operator=(const state&) = delete;

    void cipher(const block& in, block& out) const
    {
        mbedtls_aes_crypt_ecb(const_cast<mbedtls_aes_context*>(&aes), MBEDTLS_AES_ENCRYPT, in.data(), out.data());
    }

    // The 64-bit round function: y = NUM(S) mod radix^m, S the first d bytes of R, for the half `half`.
    std::uint64_t round_value(int round, std::uint64_t half, std::uint64_t modulus) const
    {
        block x = last;
        x[round_at] = static_cast<std::uint8_t>(round);
        for (std::size_t i = 0; i < b; ++i)
            x[15 - i] = static_cast<std::uint8_t>(half >> (8 * i));
        for (std::size_t i = 0; i < 16; ++i)
            x[i] ^= chained[i];
        block r;
        cipher(x, r);
        std::uint64_t y = 0; // below modulus <= 2^56, so y * 256 + 255 fits
        for (std::size_t i = 0; i < d; ++i)
            y = ((y << 8) | r[i]) % modulus;
        return y;
    }

    // The exact round function: the last m numerals of y in the radix, least significant first.
    void exact_round(int round, const std::vector<std::uint32_t>& half, std::size_t m,
                     std::vector<std::uint32_t>& y_digits) const
    {
        big number;
        for (std::uint32_t numeral : half)
            number.multiply_add(radix, numeral);
        const std::size_t pad = (16 - (tweak.size() + b + 1) % 16) % 16;
        std::vector<std::uint8_t> q(tweak);
        q.resize(tweak.size() + pad, 0);
        q.push_back(static_cast<std::uint8_t>(round));
        const std::size_t at = q.size();
        q.resize(at + b);
        number.to_bytes(q.data() + at, b);
        block p{1, 2, 1};
        p[3] = static_cast<std::uint8_t>(radix >> 16);
        p[4] = static_cast<std::uint8_t>(radix >> 8);
        p[5] = static_cast<std::uint8_t>(radix);
        p[6] = 10;
        p[7] = static_cast<std::uint8_t>(u);
        for (int i = 0; i < 4; ++i) {
            p[8 + i] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
            p[12 + i] = static_cast<std::uint8_t>(tweak.size() >> (24 - 8 * i));
        }
        block r{};
        cipher(p, r);
        for (std::size_t at_block = 0; at_block < q.size(); at_block += 16) {
            block x;
            for (std::size_t i = 0; i < 16; ++i)
                x[i] = r[i] ^ q[at_block + i];
            cipher(x, r);
        }
        std::vector<std::uint8_t> s(r.begin(), r.end());
        for (std::uint32_t j = 1; s.size() < d; ++j) {
            block x = r, e;
            for (int i = 0; i < 4; ++i)
                x[12 + i] ^= static_cast<std::uint8_t>(j >> (24 - 8 * i));
            cipher(x, e);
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
            // Forward: C = A + y of B; backward: C = B - y of A; both mod radix^m, numeral by numeral.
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
};

namespace {

// The state for the key, radix, length and tweak into `s`, or why there is none.
std::optional<std::string> make(std::span<const std::uint8_t> key, std::uint32_t radix, std::size_t length,
                                std::span<const std::uint8_t> tweak, bool exact, std::shared_ptr<ff1::state>& s)
{
    if (key.size() != 16 && key.size() != 24 && key.size() != 32)
        return "an AES key has 16, 24 or 32 bytes";
    if (radix < 2 || radix > 65536)
        return "FF1's radix is 2 to 65536";
    if (length < 2 || length > 0xffffffffu || tweak.size() > 0xffffffffu)
        return "FF1's numeral strings have 2 numerals or more";
    s = std::make_shared<ff1::state>();
    if (mbedtls_aes_setkey_enc(&s->aes, key.data(), static_cast<unsigned>(key.size() * 8)) != 0)
        return "the AES key was refused";
    s->radix = radix;
    s->n = length;
    s->u = length / 2;
    s->v = length - s->u;
    s->tweak.assign(tweak.begin(), tweak.end());
    // b: the bytes of radix^v - 1, which hold ceil(v * log2(radix)) bits.
    big power;
    power.limbs = {1};
    for (std::size_t i = 0; i < s->v; ++i)
        power.multiply_add(radix, 0);
    big less = power;
    // power >= 2, so subtracting one borrows through zero limbs only.
    for (std::uint32_t& limb : less.limbs)
        if (limb-- != 0)
            break;
    s->b = (less.bits() + 7) / 8;
    s->d = 4 * ((s->b + 3) / 4) + 4;
    s->exact = exact || power.bits() > 56;
    if (s->exact)
        return std::nullopt;
    s->power_v = power.limbs.size() == 1 ? power.limbs[0] : (std::uint64_t{power.limbs[1]} << 32) | power.limbs[0];
    s->power_u = 1;
    for (std::size_t i = 0; i < s->u; ++i)
        s->power_u *= radix;
    // P, then the tweak and its padding, in blocks: all but the last are the same in every round.
    block p{1, 2, 1};
    p[3] = static_cast<std::uint8_t>(radix >> 16);
    p[4] = static_cast<std::uint8_t>(radix >> 8);
    p[5] = static_cast<std::uint8_t>(radix);
    p[6] = 10;
    p[7] = static_cast<std::uint8_t>(s->u);
    for (int i = 0; i < 4; ++i) {
        p[8 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
        p[12 + i] = static_cast<std::uint8_t>(tweak.size() >> (24 - 8 * i));
    }
    s->cipher(p, s->chained);
    const std::size_t pad = (16 - (tweak.size() + s->b + 1) % 16) % 16;
    std::vector<std::uint8_t> fixed(tweak.begin(), tweak.end());
    fixed.resize(tweak.size() + pad, 0);
    const std::size_t whole = fixed.size() - (16 - 1 - s->b);
    for (std::size_t at = 0; at < whole; at += 16) {
        block x;
        for (std::size_t i = 0; i < 16; ++i)
            x[i] = s->chained[i] ^ fixed[at + i];
        s->cipher(x, s->chained);
    }
    std::copy(fixed.begin() + static_cast<std::ptrdiff_t>(whole), fixed.end(), s->last.begin());
    s->round_at = fixed.size() - whole;
    return std::nullopt;
}

} // namespace

result<ff1> ff1::create(std::span<const std::uint8_t> key, std::uint32_t radix, std::size_t length,
                        std::span<const std::uint8_t> tweak)
{
    std::shared_ptr<state> s;
    if (auto why = make(key, radix, length, tweak, false, s))
        return failure{std::move(*why)};
    return ff1(std::move(s));
}

result<ff1> ff1::create_exact(std::span<const std::uint8_t> key, std::uint32_t radix, std::size_t length,
                              std::span<const std::uint8_t> tweak)
{
    std::shared_ptr<state> s;
    if (auto why = make(key, radix, length, tweak, true, s))
        return failure{std::move(*why)};
    return ff1(std::move(s));
}

namespace {

// The ten rounds on the halves' values, forward or back.
void rounds(const ff1::state& s, std::uint64_t& a, std::uint64_t& b, bool forward)
{
    if (forward) {
        for (int i = 0; i < 10; ++i) {
            const std::uint64_t modulus = i % 2 == 0 ? s.power_u : s.power_v;
            const std::uint64_t c = (a + s.round_value(i, b, modulus)) % modulus;
            a = b;
            b = c;
        }
        return;
    }
    for (int i = 9; i >= 0; --i) {
        const std::uint64_t modulus = i % 2 == 0 ? s.power_u : s.power_v;
        const std::uint64_t c = (b + modulus - s.round_value(i, a, modulus)) % modulus;
        b = a;
        a = c;
    }
}

void numerals_through(const ff1::state& s, const std::uint32_t* in, std::uint32_t* out, bool forward)
{
    if (s.exact)
        return s.exact_cipher(in, out, forward);
    std::uint64_t a = 0, b = 0;
    for (std::size_t i = 0; i < s.u; ++i)
        a = a * s.radix + in[i];
    for (std::size_t i = s.u; i < s.n; ++i)
        b = b * s.radix + in[i];
    rounds(s, a, b, forward);
    for (std::size_t i = s.n; i-- > s.u; b /= s.radix)
        out[i] = static_cast<std::uint32_t>(b % s.radix);
    for (std::size_t i = s.u; i-- > 0; a /= s.radix)
        out[i] = static_cast<std::uint32_t>(a % s.radix);
}

} // namespace

std::uint64_t ff1::encrypt(std::uint64_t value) const
{
    std::uint64_t a = value / state_->power_v, b = value % state_->power_v;
    rounds(*state_, a, b, true);
    return a * state_->power_v + b;
}

std::uint64_t ff1::decrypt(std::uint64_t value) const
{
    std::uint64_t a = value / state_->power_v, b = value % state_->power_v;
    rounds(*state_, a, b, false);
    return a * state_->power_v + b;
}

void ff1::encrypt(const std::uint32_t* in, std::uint32_t* out) const
{
    numerals_through(*state_, in, out, true);
}

void ff1::decrypt(const std::uint32_t* in, std::uint32_t* out) const
{
    numerals_through(*state_, in, out, false);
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
    return state_->exact;
}

} // namespace velunor::idnumber
