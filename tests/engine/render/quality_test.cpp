// Choosing a render tier: names, the first guess from the driver's name, and the drop-only governor.
#include "engine/render/quality.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using engine::render::Quality;
using engine::render::QualityGovernor;

constexpr double Budget = 1.0 / 60.0;
constexpr double Fast = 0.010, Slow = 0.030;

TEST(RenderQuality, NamesParseBackAndUnknownNamesAreRefused) {
    for (Quality q : {Quality::Auto, Quality::Low, Quality::Medium, Quality::High})
        EXPECT_EQ(engine::render::parseQuality(engine::render::qualityName(q)), q);
    EXPECT_FALSE(engine::render::parseQuality("ultra"));
    EXPECT_FALSE(engine::render::parseQuality(""));
}

TEST(RenderQuality, SoftwareRasterisersStartLowVirtualGpusMediumOthersHigh) {
    struct Case {
        const char* renderer;
        Quality want;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", Quality::Low},
        {"softpipe", Quality::Low},
        {"Software Rasterizer", Quality::Low},
        {"Google SwiftShader", Quality::Low},
        {"virgl (NVIDIA GeForce)", Quality::Medium},
        {"SVGA3D; build: RELEASE;", Quality::Medium},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)", Quality::High},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Quality::High},
        {"", Quality::High},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::render::qualityForRenderer(c.renderer), c.want) << c.renderer;
}

// Feeds frame times and returns the tier after each frame.
std::vector<Quality> run(QualityGovernor& g, const std::vector<double>& frames) {
    std::vector<Quality> tiers;
    for (double f : frames) {
        g.addFrame(f);
        tiers.push_back(g.tier());
    }
    return tiers;
}

std::vector<double> repeat(double value, int n) {
    return std::vector<double>(size_t(n), value);
}

TEST(RenderQuality, AutoDropsOneTierAfterARunOfSlowFramesAndNeverRises) {
    QualityGovernor g(Quality::High, true, Budget);
    // Start-up frames are not judged, however slow.
    run(g, repeat(Slow, QualityGovernor::SettleFrames));
    EXPECT_EQ(g.tier(), Quality::High);
    // A run of slow frames drops one tier, at the end of the run, not before.
    std::vector<Quality> tiers = run(g, repeat(Slow, QualityGovernor::Window));
    EXPECT_EQ(tiers[tiers.size() - 2], Quality::High);
    EXPECT_EQ(tiers.back(), Quality::Medium);
    // Fast frames afterwards never bring the tier back up (no oscillation).
    run(g, repeat(Fast, 10 * QualityGovernor::Window));
    EXPECT_EQ(g.tier(), Quality::Medium);
    // Still slow: the next run drops to low, which is the floor.
    run(g, repeat(Slow, QualityGovernor::SettleFrames + QualityGovernor::Window));
    EXPECT_EQ(g.tier(), Quality::Low);
    run(g, repeat(Slow, 10 * QualityGovernor::Window));
    EXPECT_EQ(g.tier(), Quality::Low);
}

TEST(RenderQuality, ShortHitchesAndForcedTiersKeepTheTier) {
    QualityGovernor hitches(Quality::High, true, Budget);
    std::vector<double> frames = repeat(Fast, QualityGovernor::SettleFrames);
    for (int w = 0; w < 20; ++w) {
        // A third of every window slow (a busy moment, a merge burst): not a run of slow frames.
        std::vector<double> window = repeat(Fast, QualityGovernor::Window);
        for (int i = 0; i < QualityGovernor::Window / 3; ++i) window[size_t(i * 3)] = Slow;
        frames.insert(frames.end(), window.begin(), window.end());
    }
    run(hitches, frames);
    EXPECT_EQ(hitches.tier(), Quality::High);

    QualityGovernor forced(Quality::High, false, Budget);
    run(forced, repeat(Slow, 20 * QualityGovernor::Window));
    EXPECT_EQ(forced.tier(), Quality::High);
}

}  // namespace
