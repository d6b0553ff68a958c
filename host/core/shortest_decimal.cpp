// Shortest round-trip decimal digits of a double by exact integer arithmetic (free-format digit generation).
#include "shortest_decimal.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace velunor {

namespace {

// An unsigned integer wide enough for every quantity the digit generation keeps: the value scaled by a power
// of ten and the gap to its neighbours, at most 2^1090 or so for the smallest subnormal.
class big_integer {
public:
    explicit big_integer(std::uint64_t value) noexcept
    {
        limbs_[0] = static_cast<std::uint32_t>(value);
        limbs_[1] = static_cast<std::uint32_t>(value >> 32);
        size_ = limbs_[1] != 0 ? 2 : limbs_[0] != 0 ? 1 : 0;
    }

    void multiply(std::uint32_t factor) noexcept
    {
        std::uint64_t carry = 0;
        for (int i = 0; i < size_; ++i) {
            const std::uint64_t product = std::uint64_t{limbs_[i]} * factor + carry;
            limbs_[i] = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0)
            limbs_[size_++] = static_cast<std::uint32_t>(carry);
    }

    void multiply_by_power_of_ten(int exponent) noexcept
    {
        for (; exponent >= 9; exponent -= 9)
            multiply(1'000'000'000);
        static constexpr std::uint32_t small_powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        multiply(small_powers[exponent]);
    }

    void shift_left(int bits) noexcept
    {
        const int whole = bits / 32, part = bits % 32;
        if (size_ == 0)
            return;
        if (part != 0) {
            limbs_[size_] = 0;
            for (int i = size_; i > 0; --i)
                limbs_[i] = (limbs_[i] << part) | (limbs_[i - 1] >> (32 - part));
            limbs_[0] <<= part;
            if (limbs_[size_] != 0)
                ++size_;
        }
        if (whole != 0) {
            for (int i = size_ - 1; i >= 0; --i)
                limbs_[i + whole] = limbs_[i];
            for (int i = 0; i < whole; ++i)
                limbs_[i] = 0;
            size_ += whole;
        }
    }

    void add(const big_integer& other) noexcept
    {
        std::uint64_t carry = 0;
        const int longest = size_ > other.size_ ? size_ : other.size_;
        for (int i = 0; i < longest; ++i) {
            const std::uint64_t sum = std::uint64_t{limb(i)} + other.limb(i) + carry;
            limbs_[i] = static_cast<std::uint32_t>(sum);
            carry = sum >> 32;
        }
        size_ = longest;
        if (carry != 0)
            limbs_[size_++] = static_cast<std::uint32_t>(carry);
    }

    // Only for other <= *this.
    void subtract(const big_integer& other) noexcept
    {
        std::int64_t borrow = 0;
        for (int i = 0; i < size_; ++i) {
            const std::int64_t difference = std::int64_t{limbs_[i]} - other.limb(i) - borrow;
            borrow = difference < 0 ? 1 : 0;
            limbs_[i] = static_cast<std::uint32_t>(difference + (borrow << 32));
        }
        while (size_ > 0 && limbs_[size_ - 1] == 0)
            --size_;
    }

    friend int compare(const big_integer& a, const big_integer& b) noexcept
    {
        if (a.size_ != b.size_)
            return a.size_ < b.size_ ? -1 : 1;
        for (int i = a.size_ - 1; i >= 0; --i)
            if (a.limbs_[i] != b.limbs_[i])
                return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
        return 0;
    }

private:
    std::uint32_t limb(int i) const noexcept { return i < size_ ? limbs_[i] : 0; }

    std::array<std::uint32_t, 40> limbs_{};
    int size_ = 0;
};

// compare(a + b, c) without changing a.
int compare_sum(const big_integer& a, const big_integer& b, const big_integer& c) noexcept
{
    big_integer sum = a;
    sum.add(b);
    return compare(sum, c);
}

// The digits d1 d2 ... dn and the exponent k of the shortest decimal 0.d1d2...dn x 10^k that reads back as
// the finite, positive value significand x 2^exponent.
struct decimal_digits {
    std::array<char, 17> digits;
    int count = 0;
    int exponent = 0;
};

decimal_digits shortest_digits(std::uint64_t significand, int exponent, bool lower_gap_is_half) noexcept
{
    // The value is r / s; a decimal strictly inside (value - m_minus / s, value + m_plus / s) reads back as
    // the value, and one on either end too when the significand is even (a tie in reading goes to it).
    const bool ends_read_back = significand % 2 == 0;
    big_integer r(significand), s(1), m_plus(1), m_minus(1);
    const int extra = lower_gap_is_half ? 2 : 1; // the gap above is twice the one below at a power of two
    r.shift_left(extra);
    s.shift_left(extra);
    m_plus.shift_left(extra - 1);
    if (exponent >= 0) {
        r.shift_left(exponent);
        m_plus.shift_left(exponent);
        m_minus.shift_left(exponent);
    } else {
        s.shift_left(-exponent);
    }

    // k: the least power of ten above the upper end. The estimate from the binary exponent is k or k - 1.
    const int binary_exponent = exponent + (64 - std::countl_zero(significand)) - 1;
    int k = ((binary_exponent * 315653) >> 20) + 1; // floor(binary_exponent * log10(2)) + 1
    if (k >= 0)
        s.multiply_by_power_of_ten(k);
    else {
        r.multiply_by_power_of_ten(-k);
        m_plus.multiply_by_power_of_ten(-k);
        m_minus.multiply_by_power_of_ten(-k);
    }
    const int above = compare_sum(r, m_plus, s);
    if (ends_read_back ? above >= 0 : above > 0) {
        s.multiply(10);
        ++k;
    }

    decimal_digits out;
    out.exponent = k;
    for (;;) {
        r.multiply(10);
        m_plus.multiply(10);
        m_minus.multiply(10);
        int digit = 0;
        while (compare(r, s) >= 0) {
            r.subtract(s);
            ++digit;
        }
        const int low = compare(r, m_minus), high = compare_sum(r, m_plus, s);
        const bool may_stop_low = ends_read_back ? low <= 0 : low < 0;
        const bool may_stop_high = ends_read_back ? high >= 0 : high > 0;
        if (!may_stop_low && !may_stop_high) {
            out.digits[static_cast<std::size_t>(out.count++)] = static_cast<char>('0' + digit);
            continue;
        }
        // Either digit reads back: take the nearer, the even one when both are as near.
        if (may_stop_low && may_stop_high) {
            big_integer twice = r;
            twice.shift_left(1);
            const int side = compare(twice, s);
            if (side > 0 || (side == 0 && digit % 2 == 1))
                ++digit;
        } else if (may_stop_high) {
            ++digit;
        }
        out.digits[static_cast<std::size_t>(out.count++)] = static_cast<char>('0' + digit);
        return out;
    }
}

void append_exact_integer(std::string& text, std::uint64_t significand, int exponent)
{
    // Only reached for whole values below 10^22 < 2^74, so the value fits in 128 bits.
    __extension__ using wide = unsigned __int128;
    wide value = exponent >= 0 ? wide{significand} << exponent : wide{significand} >> -exponent;
    char reversed[40];
    int count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    while (count > 0)
        text += reversed[--count];
}

} // namespace

std::string shortest_decimal(double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const auto biased = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    std::string text = negative ? "-" : "";
    if (biased == 0x7ff)
        return text + (fraction == 0 ? "inf" : "nan");
    if (biased == 0 && fraction == 0)
        return text + "0";

    const std::uint64_t significand = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    const int exponent = (biased == 0 ? 1 : biased) - 1075;
    const decimal_digits d = shortest_digits(significand, exponent, fraction == 0 && biased > 1);

    // The value is d1.d2...dn x 10^point.
    const int n = d.count, point = d.exponent - 1;
    const int exponent_digits = point >= 100 || point <= -100 ? 3 : 2;
    const int scientific_length = n + (n > 1 ? 1 : 0) + 2 + exponent_digits;
    const int fixed_length = point >= n - 1 ? point + 1 : point >= 0 ? n + 1 : n + 1 - point;
    const std::string_view digits(d.digits.data(), static_cast<std::size_t>(n));

    if (fixed_length <= scientific_length) {
        if (point >= n - 1) {
            if (point >= n)
                append_exact_integer(text, significand, exponent); // beyond the digits, as it is
            else
                text += digits;
        } else if (point >= 0) {
            text += digits.substr(0, static_cast<std::size_t>(point + 1));
            text += '.';
            text += digits.substr(static_cast<std::size_t>(point + 1));
        } else {
            text += "0.";
            text.append(static_cast<std::size_t>(-point - 1), '0');
            text += digits;
        }
        return text;
    }
    text += digits[0];
    if (n > 1) {
        text += '.';
        text += digits.substr(1);
    }
    text += point < 0 ? "e-" : "e+";
    const int magnitude = point < 0 ? -point : point;
    if (magnitude >= 100)
        text += static_cast<char>('0' + magnitude / 100);
    text += static_cast<char>('0' + magnitude / 10 % 10);
    text += static_cast<char>('0' + magnitude % 10);
    return text;
}

} // namespace velunor
