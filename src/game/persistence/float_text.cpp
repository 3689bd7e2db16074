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

int digitCount(uint32_t v) {
    // log10 from log2 (1233 / 4096 is just above log10(2)), then one comparison to correct it.
    const int guess = (std::bit_width(v | 1u) * 1233) >> 12;
    return guess + (v >= kPowersOfTen[guess] ? 1 : 0);
}

// Writes the n digits of v ending at end.
void writeDigits(char* end, uint32_t v, int n) {
    while (n >= 2) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * (v % 100), 2);
        v /= 100;
        n -= 2;
    }
    if (n == 1) *--end = char('0' + v);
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
    const uint32_t digits = dec.significand;
    const int n = digitCount(digits);
    const int e = dec.exponent;  // value = digits * 10^e
    const int sciExponent = e + n - 1;
    // d[.ddd]e±XX: a float's decimal exponent never needs a third digit.
    const int sciLength = n + (n > 1 ? 1 : 0) + 4;
    const int fixedLength = e >= 0 ? n + e : (-e < n ? n + 1 : 2 - e);
    if (fixedLength <= sciLength) {
        if (e > 0) {
            // Only an integer float has trailing zeros here, and a text of the same length may as well
            // give its exact value, which is what the standard asks for (and below 1e14 it fits).
            uint64_t exact = uint64_t(std::fabs(v));
            int length = 0;
            for (uint64_t rest = exact; rest != 0; rest /= 10) ++length;
            for (char* p = out + length; exact != 0; exact /= 10) *--p = char('0' + exact % 10);
            return out + length;
        }
        if (e == 0) {
            writeDigits(out + n, digits, n);
            return out + n;
        }
        if (-e < n) {
            // All digits one place on, then the whole part back in front of the point.
            const int whole = n + e;
            writeDigits(out + n + 1, digits, n);
            for (int i = 0; i < whole; ++i) out[i] = out[i + 1];
            out[whole] = '.';
            return out + n + 1;
        }
        out[0] = '0';
        out[1] = '.';
        std::memset(out + 2, '0', size_t(-e - n));
        writeDigits(out + 2 - e, digits, n);
        return out + 2 - e;
    }
    if (n > 1) {
        writeDigits(out + n + 1, digits, n);
        out[0] = out[1];
        out[1] = '.';
    } else {
        out[0] = char('0' + digits);
    }
    char* p = out + (n > 1 ? n + 1 : 1);
    *p++ = 'e';
    int x = sciExponent;
    *p++ = x < 0 ? '-' : '+';
    if (x < 0) x = -x;
    std::memcpy(p, kDigitPairs + 2 * x, 2);
    return p + 2;
}

}  // namespace Oxbrine
