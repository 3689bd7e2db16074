#include "game/persistence/float_text.hpp"

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Oxbrine {
namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr uint32_t kPowersOfTen[] = {1,      10,      100,      1000,      10000,
                                     100000, 1000000, 10000000, 100000000, 1000000000};

static_assert(std::endian::native == std::endian::little, "digits are laid out in little-endian words");

int digitCount(uint32_t v) {
    // log10 from log2 (1233 / 4096 is just above log10(2)), then one comparison to correct it.
    const int guess = (std::bit_width(v | 1u) * 1233) >> 12;
    return guess + (v >= kPowersOfTen[guess] ? 1 : 0);
}

// The eight digits of v < 10^8 (leading zeros included) as characters in a word, the first digit in
// its lowest byte. The number is split into halves, the halves into pairs and the pairs into digits,
// each step for all parts at once in lanes of the word: x * 10486 >> 20 is x / 100 for x < 10^4, and
// x * 103 >> 10 is x / 10 for x < 100, and no lane's product reaches the next lane.
uint64_t eightDigits(uint32_t v) {
    const uint64_t halves = uint64_t(v / 10000) | uint64_t(v % 10000) << 32;
    const uint64_t high = ((halves * 10486) >> 20) & 0x0000007f0000007fu;
    const uint64_t pairs = high | (halves - high * 100) << 16;
    const uint64_t tens = ((pairs * 103) >> 10) & 0x000f000f000f000fu;
    return (tens | (pairs - tens * 10) << 8) + 0x3030303030303030u;
}

// The n digits of v (below 10^9, n its digit count) at d[0, n); d has 16 bytes, all of them written.
void spellDigits(char* d, uint32_t v, int n) {
    uint64_t words[2] = {0, 0};
    if (n == 9) {
        const uint64_t rest = eightDigits(v % 100000000);
        words[0] = uint64_t('0' + v / 100000000) | rest << 8;
        words[1] = rest >> 56;
    } else {
        words[0] = eightDigits(v) >> (8 * (8 - n));  // the leading zeros shifted out
    }
    std::memcpy(d, words, 16);
}

}  // namespace

char* WriteShortestFloat(char* out, float v) {
    if (std::bit_cast<uint32_t>(v) >> 31) *out++ = '-';
    if (v == 0.0f) {
        *out = '0';
        return out + 1;
    }
    // fmt's Dragonbox finds the same shortest, nearest digits as the standard library's Ryu, in less time.
    const auto dec = fmt::detail::dragonbox::to_decimal(v);
    const uint32_t significand = dec.significand;
    const int n = digitCount(significand);
    const int e = dec.exponent;  // value = significand * 10^e, at most 9 digits
    // d[.ddd]e±XX: a float's decimal exponent never needs a third digit.
    const int sciLength = n + (n > 1 ? 1 : 0) + 4;
    const int fixedLength = e >= 0 ? n + e : (-e < n ? n + 1 : 2 - e);
    if (fixedLength <= sciLength && e > 0) {
        // Only an integer float has trailing zeros here, and a text of the same length may as well give
        // its exact value, which is what the standard asks for (and below 1e14 it fits).
        uint64_t exact = uint64_t(std::fabs(v));
        int length = 0;
        for (uint64_t rest = exact; rest != 0; rest /= 10) ++length;
        for (char* p = out + length; exact != 0; exact /= 10) *--p = char('0' + exact % 10);
        return out + length;
    }
    // Whole words are copied below, past the text's end: the room kShortestFloatRoom promises.
    char digits[16];
    spellDigits(digits, significand, n);
    if (fixedLength <= sciLength) {
        if (e == 0) {
            std::memcpy(out, digits, 16);
            return out + n;
        }
        if (-e < n) {
            // At most 8 digits either side of the point.
            const int whole = n + e;
            std::memcpy(out, digits, 8);
            out[whole] = '.';
            std::memcpy(out + whole + 1, digits + whole, 8);
            return out + n + 1;
        }
        // Here -e - n is at most 3.
        std::memcpy(out, "0.000", 5);
        std::memcpy(out + 2 - e - n, digits, 16);
        return out + 2 - e;
    }
    out[0] = digits[0];
    char* p = out + 1;
    if (n > 1) {
        *p = '.';
        std::memcpy(p + 1, digits + 1, 8);
        p += n;
    }
    int x = e + n - 1;
    p[0] = 'e';
    p[1] = x < 0 ? '-' : '+';
    if (x < 0) x = -x;
    std::memcpy(p + 2, kDigitPairs + 2 * x, 2);
    return p + 4;
}

}  // namespace Oxbrine
