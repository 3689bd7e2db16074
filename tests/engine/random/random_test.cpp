// The seeded generator: same seed, same sequence; ranges, unit vectors and colours.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "engine/core/engine.hpp"
#include "support/engine_support.hpp"

namespace {

using namespace engine;

// A mix of every kind of draw, flattened into numbers.
std::vector<float> draws(Random& r) {
    // The kinds of draw are interleaved in a fixed order, so if one of them used up a different
    // amount of the generator's state, the later numbers would shift as well. Each of the 20
    // rounds adds nine numbers; alpha is left out because it is constant.
    std::vector<float> out;
    for (int i = 0; i < 20; ++i) {
        out.push_back(float(r.range(0, 1000)));
        out.push_back(r.range(-5.0f, 5.0f));
        out.push_back(r.value());
        const glm::vec3 v = r.onUnitSphere();
        out.insert(out.end(), {v.x, v.y, v.z});
        const glm::vec4 c = r.colorHSV();
        out.insert(out.end(), {c.r, c.g, c.b});
    }
    return out;
}

TEST(Random, SameSeedGivesTheSameSequence) {
    // Zero is included because some generators degenerate when their state starts at zero.
    for (uint64_t seed : {0ull, 1ull, 42ull, 0xdeadbeefcafeull}) {
        Random a(seed), b(seed);
        EXPECT_EQ(draws(a), draws(b)) << seed;
    }
    Random a(1), b(2);
    EXPECT_NE(draws(a), draws(b));
}

TEST(Random, ReseedingRestartsTheSequence) {
    Random r(9);
    const auto first = draws(r);
    r.seed(9);
    EXPECT_EQ(draws(r), first);
}

TEST(Random, EngineGeneratorFollowsTheConfiguredSeed) {
    coretest::ScratchDir dir;
    std::vector<float> runs[3];
    const uint64_t seeds[3] = {77, 77, 78};
    for (int i = 0; i < 3; ++i) {
        // Each pass destroys its engine before the next is made, so the global generator always
        // belongs to the one engine alive, as the address check below confirms.
        auto e = coretest::makeEngine(dir.path(), seeds[i]);
        e->runFrame();
        runs[i] = draws(engine::random());
        EXPECT_EQ(&engine::random(), &e->random());
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_NE(runs[0], runs[2]);
}

TEST(Random, IntegerRangeExcludesItsMaximumAndHitsEveryValue) {
    Random r(3);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int v = r.range(-3, 4);
        ASSERT_GE(v, -3);
        ASSERT_LT(v, 4);
        seen.insert(v);
    }
    // From -3 up to but not including 4 there are seven integers; with 2000 draws the chance of
    // missing one is negligible.
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(r.range(5, 5), 5) << "an empty range gives its minimum";
    EXPECT_EQ(r.range(5, 2), 5);
}

TEST(Random, FloatRangeStaysWithinItsBounds) {
    Random r(4);
    for (int i = 0; i < 2000; ++i) {
        const float v = r.range(-2.5f, 0.5f);
        ASSERT_GE(v, -2.5f);
        ASSERT_LE(v, 0.5f);
        const float u = r.value();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
    }
    EXPECT_EQ(r.range(2.0f, 2.0f), 2.0f);
    // A reversed range gives its first argument, just as the integer version does.
    EXPECT_EQ(r.range(2.0f, 1.0f), 2.0f);
}

TEST(Random, UnitSpherePointsHaveLengthOneAndCoverBothHemispheres) {
    Random r(5);
    int up = 0;
    for (int i = 0; i < 1000; ++i) {
        const glm::vec3 v = r.onUnitSphere();
        ASSERT_NEAR(glm::length(v), 1.0f, 1e-5f);
        up += v.y > 0;
    }
    // About 500 of 1000 points should lie above the equator, with a standard deviation near 16, so
    // these limits leave more than six deviations on either side.
    EXPECT_GT(up, 400);
    EXPECT_LT(up, 600);
}

struct HsvCase {
    float h, s, v;
    glm::vec4 rgba;
};

class HsvToRgb : public ::testing::TestWithParam<HsvCase> {};

TEST_P(HsvToRgb, ConvertsHueSaturationValue) {
    const HsvCase c = GetParam();
    const glm::vec4 got = hsvToRgb(c.h, c.s, c.v);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.rgba[i], 1e-5f) << i;
}

// Hue is a fraction of a full turn and wraps, so 1 gives red again and -0.25 equals 0.75. For
// {0.75, 0.5, 0.8} the largest channel is 0.8 and the smallest 0.8 * (1 - 0.5) = 0.4; the hue lies
// halfway between blue and magenta, which puts red midway at 0.6.
INSTANTIATE_TEST_SUITE_P(
    Colours, HsvToRgb,
    ::testing::Values(HsvCase{0, 1, 1, {1, 0, 0, 1}}, HsvCase{1.0f / 3, 1, 1, {0, 1, 0, 1}},
                      HsvCase{2.0f / 3, 1, 1, {0, 0, 1, 1}}, HsvCase{1, 1, 1, {1, 0, 0, 1}},
                      HsvCase{1.0f / 6, 1, 1, {1, 1, 0, 1}}, HsvCase{0.5f, 0, 0.5f, {0.5f, 0.5f, 0.5f, 1}},
                      HsvCase{0.75f, 0.5f, 0.8f, {0.6f, 0.4f, 0.8f, 1}},
                      HsvCase{-0.25f, 1, 1, {0.5f, 0, 1, 1}}));

TEST(Random, HsvColourStaysInsideTheRequestedRanges) {
    Random r(6);
    for (int i = 0; i < 500; ++i) {
        const glm::vec4 c = r.colorHSV(0.0f, 1.0f, 0.5f, 0.6f, 0.9f, 1.0f);
        const float mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
        ASSERT_GE(mx, 0.9f - 1e-5f);  // value is the largest channel
        ASSERT_LE(mx, 1.0f + 1e-5f);
        // Saturation is recovered from the channels: a largest of 0.9 and a smallest of 0.45 give
        // 0.5. The check on the largest channel above rules out a division by zero.
        const float sat = (mx - mn) / mx;
        ASSERT_GE(sat, 0.5f - 1e-4f);
        ASSERT_LE(sat, 0.6f + 1e-4f);
        ASSERT_EQ(c.a, 1.0f);
    }
}

}  // namespace
