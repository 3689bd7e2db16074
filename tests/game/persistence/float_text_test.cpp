// The shortest float text: character for character what std::to_chars writes.
#include "game/persistence/float_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using Oxbrine::kMaxShortestFloatChars;
using Oxbrine::kShortestFloatRoom;
using Oxbrine::WriteShortestFloat;

std::string standard(float v) {
    char buf[64];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::string ours(float v) {
    char buf[64];
    std::memset(buf, '#', sizeof buf);
    const char* end = WriteShortestFloat(buf, v);
    EXPECT_LE(end - buf, kMaxShortestFloatChars) << standard(v);
    // What it writes past the text stays within the room it asks for.
    EXPECT_EQ(std::string(buf + kShortestFloatRoom, buf + sizeof buf),
              std::string(sizeof buf - kShortestFloatRoom, '#'))
        << standard(v);
    return std::string(buf, size_t(end - buf));
}

TEST(ShortestFloat, WritesWhatTheStandardLibraryWrites) {
    // Each of these sits where the text changes shape: zero, subnormals, the ends of the range, the
    // turn between fixed and scientific, and integers past 2^24 whose shortest digits are not exact.
    const std::vector<float> cases = {0.0f,
                                      -0.0f,
                                      std::numeric_limits<float>::denorm_min(),
                                      std::numeric_limits<float>::min(),
                                      std::numeric_limits<float>::max(),
                                      std::numeric_limits<float>::lowest(),
                                      1.0f,
                                      0.5f,
                                      -6.0f,
                                      1e-3f,
                                      1.5e-3f,
                                      1e-4f,
                                      1.25e-4f,
                                      1e4f,
                                      1e5f,
                                      123456.0f,
                                      1234567.0f,
                                      16777216.0f,
                                      16777218.0f,
                                      67108872.0f,
                                      1e8f,
                                      99999992.0f,
                                      1e10f,
                                      3.0e38f,
                                      0.1f,
                                      1.0f / 3.0f,
                                      359.99f,
                                      -999999.94f,
                                      std::bit_cast<float>(0x15ae43fdu)};
    for (float v : cases) EXPECT_EQ(ours(v), standard(v)) << "bits " << std::bit_cast<uint32_t>(v);

    // A spread over every exponent and sign (checked once over all 2^32 patterns as well).
    int mismatches = 0;
    for (uint64_t b = 0; b < (uint64_t(1) << 32); b += 65521) {
        const float v = std::bit_cast<float>(uint32_t(b));
        if (!std::isfinite(v)) continue;
        if (ours(v) != standard(v) && ++mismatches <= 10)
            ADD_FAILURE() << "bits " << b << ": " << ours(v) << " instead of " << standard(v);
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
