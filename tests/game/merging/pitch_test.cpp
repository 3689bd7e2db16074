// The merge sound's pitch climbs while merges follow each other quickly and falls back one step per
// PitchDecreaseTime without them.
#include <gtest/gtest.h>

#include <vector>

#include "engine/audio/audio.hpp"
#include "support/harness.hpp"

using namespace Oxbrine;

namespace {

// The four values differ and rise with their index, so the pitch a merge plays tells which step
// was used.
constexpr float P0 = 0.8f, P1 = 0.95f, P2 = 1.1f, P3 = 1.3f;

void startWithPitches(oxtest::Game& g, std::vector<float> pitches) {
    FieldState field;
    field.Cubes = {{CubeType::None, 2, {-3.0f, 0.5f, 6.0f}, {}}};
    field.CurrentCube = {CubeType::None, 2, {}, {}};
    Progress::SetFieldState(field);
    g.startLevel();
    g.data().Pitches = std::move(pitches);
    g.data().PitchDecreaseTime = 0.5f;
}

// One merge feedback in the next frame; the pitch it played, or a sentinel when it played nothing.
float merge(oxtest::Game& g) {
    const int before = engine::audio::playCount();
    // The effect is created directly, without colliding cubes. The count must rise by exactly one
    // within the frame, so two sounds would give the sentinel too.
    g.world().get<SpawnMergeEffect>(g.world().create()) = {8, {0.0f, 0.5f, 3.0f}};
    g.frame();
    return engine::audio::playCount() == before + 1 ? engine::audio::lastPitch() : -1.0f;
}

}  // namespace

TEST(MergePitch, QuickMergesClimbClampAtTheTopAndFallOneStepPerDecreaseTime) {
    oxtest::Game g;
    startWithPitches(g, {P0, P1, P2, P3});
    ASSERT_EQ(g.rt()->CurrentPitch, 0);

    for (float expected : {P0, P1, P2, P3}) {
        EXPECT_FLOAT_EQ(merge(g), expected);
        // merge() has already run one frame of 1/60 s, so merges start 0.1 s apart, well inside
        // the 0.5 s decrease time.
        g.framesFor(0.1 - 1.0 / 60.0);
    }
    EXPECT_EQ(g.rt()->CurrentPitch, 4);
    EXPECT_FLOAT_EQ(merge(g), P3) << "the step is clamped to the last pitch";
    EXPECT_EQ(g.rt()->CurrentPitch, 5) << "the step itself has no cap";
    // LastMergeTime counts down, and a merge sets it back to PitchDecreaseTime.
    EXPECT_FLOAT_EQ(g.rt()->LastMergeTime, 0.5f);

    // Steps fall at 0.5 s and 1.0 s, 5 to 3; the next would come at 1.5 s.
    g.framesFor(1.2);
    EXPECT_EQ(g.rt()->CurrentPitch, 3) << "two steps down in 1.2 s";
    EXPECT_FLOAT_EQ(merge(g), P3);
    EXPECT_EQ(g.rt()->CurrentPitch, 4);

    // Three periods fit into 1.6 s, so 4 falls to 1.
    g.framesFor(1.6);
    EXPECT_EQ(g.rt()->CurrentPitch, 1);
    EXPECT_FLOAT_EQ(merge(g), P1);
    // The merge left step 2, and 5 s has room for ten decreases.
    g.framesFor(5.0);
    EXPECT_EQ(g.rt()->CurrentPitch, 0) << "never below zero";
    EXPECT_FLOAT_EQ(merge(g), P0);
}

TEST(MergePitch, ASinglePitchPlaysEveryMerge) {
    oxtest::Game g;
    startWithPitches(g, {1.25f});
    // Steps 0, 1 and 2 all clamp to index 0.
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(merge(g), 1.25f);
    EXPECT_EQ(g.rt()->CurrentPitch, 3);
}

TEST(MergePitch, WithTheSoundOffMergesAreSilentAndLeaveThePitchToTheDecay) {
    oxtest::Game g;
    startWithPitches(g, {P0, P1, P2, P3});
    Progress::SetMusicOn(false);
    g.rt()->CurrentPitch = 2;
    // Ten seconds outlast the three frames below, so no decrease can blur the check that silent
    // merges leave the step alone.
    g.rt()->LastMergeTime = 10.0f;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(merge(g), -1.0f) << "silent";
    EXPECT_EQ(g.rt()->CurrentPitch, 2);
    EXPECT_NEAR(g.rt()->LastMergeTime, 10.0f - 3.0f / 60.0f, 1e-4f) << "only the decay moved it";

    Progress::SetMusicOn(true);
    EXPECT_FLOAT_EQ(merge(g), P2);
    EXPECT_EQ(g.rt()->CurrentPitch, 3);
}
