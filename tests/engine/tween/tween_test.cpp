// Tweens: float tweens with easing and delay, delayed calls, punch-scale, and ending with their object.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "support/engine_support.hpp"

namespace {

using namespace engine;
using coretest::frameNumber;
using coretest::kFrame;
using ::testing::ElementsAre;

// Runs tweens inside a real engine, frame by frame, and checks what they deliver and in which
// frame. The fixture makes the engine and one owner object; a test schedules work through
// tweens(), steps time with run(), then inspects values and frame numbers its callbacks recorded.
// Scheduling alone calls nothing back: results appear only once frames run. The easing curves are
// checked separately as plain functions, without an engine. Frame numbers count from 1, the first
// frame run after setup.
struct Sample {
    uint64_t frame;
    float value;
};

// Members are destroyed in reverse order, so the engine goes before the scratch directory whose
// path it was given. owner_ is a plain pointer to an object held by the engine's store and is not
// deleted here.
class TweenTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine_ = coretest::makeEngine(dir_.path());
        owner_ = &engine_->objects().create("owner");
    }
    ObjectHandle owner() const { return owner_->handle(); }
    void run(int frames) { coretest::runFrames(*engine_, frames); }
    // The returned callback keeps a reference to the vector, so the vector must outlive the frames
    // in which the tween runs.
    Tweens::Apply record(std::vector<Sample>& out) {
        return [&out](float v) { out.push_back({frameNumber(), v}); };
    }

    coretest::ScratchDir dir_;
    std::unique_ptr<Engine> engine_;
    GameObject* owner_ = nullptr;
};

TEST_F(TweenTest, FloatTweenRisesToItsTargetAndCompletesOnceAfterTheLastValue) {
    std::vector<Sample> values;
    std::vector<uint64_t> completions;
    tweens().add(owner(), 2.0f, 12.0f, 0.1f, record(values), [&] { completions.push_back(frameNumber()); });

    run(12);

    // 0.1 s is six frames of 1/60 s, but summing floats may leave the sixth just short of the end,
    // so a seventh is allowed. The twelve frames run leave room to catch a second completion.
    ASSERT_GE(values.size(), 6u);
    EXPECT_EQ(values.front().frame, 1u) << "a tween advances in the frame it was added";
    // One frame covers a sixth of the duration, so the first value is about 2 + 10 / 6 = 3.667,
    // not the start value 2.
    EXPECT_NEAR(values.front().value, 2.0f + 10.0f * kFrame / 0.1f, 1e-4f);
    for (size_t i = 1; i < values.size(); ++i) EXPECT_GT(values[i].value, values[i - 1].value) << i;
    // Exact equality, because the last step must land on the target itself and not on a rounded
    // interpolation.
    EXPECT_EQ(values.back().value, 12.0f);
    EXPECT_LE(values.size(), 7u);
    // Completion belongs to the same frame as the final value, and happens once.
    ASSERT_THAT(completions, ElementsAre(values.back().frame));
    EXPECT_EQ(engine_->tweens().count(), 0u);
}

TEST_F(TweenTest, DelayHoldsTheTweenThenCarriesTheRestOfTheFrameIntoIt) {
    std::vector<Sample> values;
    int done = 0;
    tweens().add(
        owner(), 0.0f, 1.0f, 0.1f, record(values), [&] { ++done; }, 0.105f);
    run(6);  // 0.1 s: not yet
    EXPECT_TRUE(values.empty());
    run(1);
    ASSERT_EQ(values.size(), 1u);
    // Seven frames end at 0.1167 s, which is 0.0117 s past the delay. That remainder counts
    // towards the tween, giving about 0.117; dropping it would start the tween at 0.
    EXPECT_NEAR(values[0].value, (7 * kFrame - 0.105f) / 0.1f, 1e-3f);
    run(10);
    EXPECT_EQ(values.back().value, 1.0f);
    EXPECT_EQ(done, 1);
}

TEST_F(TweenTest, EasedTweenPassesThroughTheEasedValue) {
    std::vector<Sample> values;
    // The duration is a whole number of frames, so the four samples fall at t = 0.25, 0.5, 0.75
    // and 1. The empty braces pass no completion callback.
    tweens().add(owner(), 0.0f, 10.0f, 4 * kFrame, record(values), {}, 0.0f, Ease::OutQuad);
    run(4);
    ASSERT_EQ(values.size(), 4u);
    // The second sample is at t = 0.5, where OutQuad gives 0.75, so the value is 7.5 instead of
    // the linear 5.
    EXPECT_NEAR(values[1].value, 10.0f * applyEase(Ease::OutQuad, 0.5f), 1e-3f);
    EXPECT_EQ(values[3].value, 10.0f);
}

struct EaseCase {
    Ease ease;
    float half;  // value at t = 0.5
};

class Easing : public ::testing::TestWithParam<EaseCase> {};

TEST_P(Easing, StartsAtZeroEndsAtOneAndHasItsShapeHalfway) {
    const EaseCase c = GetParam();
    EXPECT_NEAR(applyEase(c.ease, 0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(applyEase(c.ease, 1.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(applyEase(c.ease, 0.5f), c.half, 1e-5f);
}

// Halfway, OutQuad is 1 - 0.5^2 = 0.75 and OutCubic is 1 - 0.5^3 = 0.875. OutBack is already above
// 1 there because it overshoots and comes back, so eased values must not be assumed to stay within
// 0 to 1.
INSTANTIATE_TEST_SUITE_P(Curves, Easing,
                         ::testing::Values(EaseCase{Ease::Linear, 0.5f}, EaseCase{Ease::OutQuad, 0.75f},
                                           EaseCase{Ease::InOutQuad, 0.5f}, EaseCase{Ease::OutCubic, 0.875f},
                                           EaseCase{Ease::OutBack, 1.0876975f}));

TEST_F(TweenTest, DelayedCallRunsOnceWhenItsDelayHasPassed) {
    std::vector<uint64_t> calls, immediate;
    tweens().delayedCall(owner(), 0.105f, [&] { calls.push_back(frameNumber()); });
    tweens().delayedCall(owner(), 0.0f, [&] { immediate.push_back(frameNumber()); });
    run(20);
    EXPECT_THAT(calls, ElementsAre(7u));  // the first frame whose end is past 0.105 s
    EXPECT_THAT(immediate, ElementsAre(1u));
}

TEST_F(TweenTest, CompletionMayScheduleMoreTweens) {
    std::vector<uint64_t> calls;
    tweens().delayedCall(owner(), 0.0f, [&] {
        calls.push_back(frameNumber());
        for (int i = 0; i < 20; ++i)  // enough to grow the tween list while it is being walked
            tweens().delayedCall(owner(), 0.0f, [&] { calls.push_back(frameNumber()); });
    });
    run(3);
    // One outer call plus the twenty it schedules. Those have no delay either, yet they run in
    // frame 2: work added during the walk waits for the next frame.
    ASSERT_EQ(calls.size(), 21u);
    EXPECT_EQ(calls.front(), 1u);
    EXPECT_EQ(calls.back(), 2u);
}

struct PunchCase {
    int vibrato;
    float elasticity;
};

class PunchScale : public TweenTest, public ::testing::WithParamInterface<PunchCase> {};

TEST_P(PunchScale, SwingsAroundTheRestScaleWithinThePunchAndSettlesBackOnIt) {
    const PunchCase c = GetParam();
    Transform& t = owner_->transform();
    t.localScale = {2.0f, 3.0f, 4.0f};
    const glm::vec3 rest = t.localScale;
    const glm::vec3 punch{0.5f, 1.0f, 0.0f};
    tweens().punchScale(t, punch, 0.3f, c.vibrato, c.elasticity);

    float maxAbove = 0.0f, maxBelow = 0.0f;
    // The punch lasts 18 frames, so these 17 samples are all taken before it ends.
    for (int i = 0; i < 17; ++i) {
        engine_->runFrame();
        const glm::vec3 d = t.localScale - rest;
        maxAbove = std::max(maxAbove, d.y);
        maxBelow = std::max(maxBelow, -d.y);
        // The punch is 0.5 on x and 1 on y, so the y offset must be twice the x offset at any
        // moment. With 0 on z that axis may not move at all.
        EXPECT_NEAR(d.x * 2.0f, d.y, 1e-4f) << "every axis follows the same wave";
        EXPECT_EQ(d.z, 0.0f);
    }
    EXPECT_GT(maxAbove, 0.1f) << "it does swing";
    EXPECT_LE(maxAbove, punch.y);
    // Elasticity limits the swing below rest: with 0.5 the scale may drop at most 0.5 under it on
    // y, and with 0 it may not go below rest beyond the tolerance.
    EXPECT_LE(maxBelow, punch.y * c.elasticity + 1e-4f);
    run(5);
    // Compared exactly, since a small leftover would add up over repeated punches.
    EXPECT_EQ(t.localScale, rest);
    EXPECT_EQ(engine_->tweens().count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Shapes, PunchScale,
                         ::testing::Values(PunchCase{10, 1.0f}, PunchCase{4, 0.5f}, PunchCase{1, 0.0f},
                                           PunchCase{0, 1.0f}));

TEST_F(TweenTest, PunchScaleTakesTheRestScaleWhenItBegins) {
    Transform& t = owner_->transform();
    // The delay of 0.1 s is about six frames, so the change made after two frames comes while the
    // punch is still waiting.
    tweens().punchScale(t, glm::vec3(1.0f), 0.2f, 10, 1.0f, 0.1f);
    run(2);
    t.localScale = glm::vec3(3.0f);  // changed after scheduling, before the punch begins
    run(30);
    EXPECT_EQ(t.localScale, glm::vec3(3.0f));
}

// A punch that took the current scale as its rest while another was swinging would leave the
// object at a wrong size for good. The three punches here overlap so that such an error would show
// in the final scale.
TEST_F(TweenTest, OverlappingPunchesSettleOnTheScaleBeforeTheFirst) {
    Transform& t = owner_->transform();
    t.localScale = glm::vec3(2.0f);
    tweens().punchScale(t, glm::vec3(1.0f), 0.3f);
    run(3);
    ASSERT_NE(t.localScale, glm::vec3(2.0f)) << "the first punch is mid-swing";
    tweens().punchScale(t, glm::vec3(0.5f), 0.3f);  // a second hit before the first settles
    run(12);
    // Scheduled after 15 frames and starting about 3 later, when the first punch is ending and the
    // second, begun after frame 3, still has about 3 frames to go.
    tweens().punchScale(t, glm::vec3(0.5f), 0.3f, 10, 1.0f, 0.05f);  // and a delayed third
    run(60);
    EXPECT_EQ(t.localScale, glm::vec3(2.0f));
    EXPECT_EQ(engine_->tweens().count(), 0u);
}

TEST_F(TweenTest, TweensOfADestroyedObjectStopWithoutCompleting) {
    std::vector<Sample> values;
    int done = 0, called = 0;
    tweens().add(owner(), 0.0f, 1.0f, 1.0f, record(values), [&] { ++done; });
    tweens().delayedCall(owner(), 0.5f, [&] { ++called; });
    tweens().punchScale(owner_->transform(), glm::vec3(1.0f), 1.0f);
    run(2);
    // Destruction takes effect at the end of a frame, so the next run still delivers a value and
    // only then drops all three tweens.
    destroy(*owner_);
    run(1);
    const size_t seen = values.size();
    EXPECT_EQ(values.back().frame, 3u) << "alive, and tweening, until the end of its last frame";
    EXPECT_EQ(engine_->tweens().count(), 0u);
    // 90 frames are 1.5 s, longer than any of the durations and delays above, so a surviving tween
    // would have completed or called by now.
    run(90);
    EXPECT_EQ(values.size(), seen);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(called, 0);
}

}  // namespace
