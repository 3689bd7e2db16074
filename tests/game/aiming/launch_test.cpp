// The launch with real physics: readiness after the appearing animation, the body, the flight.
#include <gtest/gtest.h>

#include "aiming/aiming.hpp"
#include "engine/time/clock.hpp"
#include "game/core/run_stats.hpp"
#include "game/flow/power_up_button.hpp"

using namespace Oxbrine;

namespace {

// A field far from the straight lane, so a shot along +z flies free for a while.
FieldState sideField(CubeDesc launch) {
    // Hand the result to Progress::SetFieldState before startLevel(), so that the level starts
    // with this field and launch cube.
    return oxtest::fieldOf({{CubeType::None, 2, {3.5f, 0.45f, 6.0f}, {}}}, launch);
}

// Checks the object and then its children recursively; a single descendant left on another layer
// makes the result false.
bool allOnLayer(const engine::GameObject& go, int layer) {
    if (go.layer != layer) return false;
    for (auto* c : go.children())
        if (!allOnLayer(*c, layer)) return false;
    return true;
}

}  // namespace

TEST(Launch, ANumberedCubeFliesStraightAndABombOnAnArc) {
    struct Case {
        const char* name;
        CubeDesc launch;
        bool gravity;
    };
    const Case cases[] = {
        {"numbered cube", {CubeType::None, 8, {}, {}}, false},
        {"bomb", {CubeType::Bomb, -1, {}, {}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        oxtest::Game g;
        Progress::SetFieldState(sideField(c.launch));
        g.startLevel();
        oxtest::startPlaying(g);
        CubeView* cube = g.launchCube();
        // Makes sure the stored field was taken up; otherwise the bomb case could run with a
        // numbered cube.
        ASSERT_EQ(cube->CubeType, c.launch.Type);
        // Taken before the shot, because g.launchCube() is null once the cube is in flight.
        const ecs::Entity e = cube->Entity;
        const int64_t shots = RunStats::Get().Shots;

        oxtest::pressAndPull(g, {0.0f, 0.0f, -0.5f * g.data().SlingshotMaxDistance});
        // Read after the pull, which has already moved the cube back by half the maximum distance,
        // so the flight is measured from where it really begins.
        const glm::vec3 start = cube->transform().position();
        oxtest::release(g);
        // release() runs exactly one frame, so the clock still shows the launch frame. Another
        // frame before this line would move it on and break the comparison with LifeTime.
        const float launchClock = float(engine::time::now());

        // One frame covers both steps: SlingshotControlSystem comes before LaunchSystem in the
        // pipeline, so a request made by the release can be consumed in the same frame.
        ASSERT_TRUE(g.world().has<MoveForward>(e));
        EXPECT_FALSE(g.world().has<Launch>(e)) << "the request is consumed";
        EXPECT_FLOAT_EQ(g.world().get<LifeTime>(e).value, launchClock)
            << "stamped with the launch frame's clock";
        EXPECT_FALSE(cube->Body->isKinematic);
        EXPECT_EQ(cube->Body->useGravity, c.gravity);
        EXPECT_TRUE(cube->Trail->gameObject().activeSelf()) << "the trail shows in flight";
        EXPECT_TRUE(allOnLayer(cube->gameObject(), g.data().NormalLayer));
        EXPECT_EQ(g.launchCube(), nullptr) << "aiming pauses until the next cube";
        EXPECT_EQ(RunStats::Get().Shots, shots + 1);

        // About 0.13 seconds at 60 frames a second: long enough for a bomb's drop to show, short
        // enough that the cube is still flying.
        g.frames(8);
        ASSERT_TRUE(g.world().has<MoveForward>(e)) << "still in flight";
        const glm::vec3 at = cube->transform().position();
        EXPECT_GT(at.z, start.z + 0.5f) << "flies forward";
        if (c.gravity)
            EXPECT_LT(at.y, start.y - 0.05f) << "a bomb drops";
        else
            EXPECT_NEAR(at.y, start.y, 1e-3f) << "a numbered cube keeps its height";
        EXPECT_NEAR(at.x, start.x, 1e-3f);
    }
}

TEST(Launch, AReleaseDuringTheAppearingAnimationLaunchesOnceTheCubeHasGrown) {
    oxtest::Game g;
    Progress::SetFieldState(sideField({CubeType::None, 8, {}, {}}));
    g.startLevel();
    oxtest::startPlaying(g);
    CubeView* cube = g.launchCube();
    // Slowed down, so the whole aim fits into the first tenth of the growth.
    cube->Animator->duration = 20.0f;
    // startPlaying() has already waited for the animation to end, so it is started again here,
    // after the new duration is set.
    cube->Animator->setTrigger(cube->StartTrigger);
    // A reference, so each later read gives the current scale. This is the animated body's own
    // transform, and its local scale is what the launch waits for.
    const engine::Transform& body = cube->Animator->transform();
    ASSERT_LE(body.localScale.x, 0.1f);

    oxtest::pressAndPull(g, {0.0f, 0.0f, -0.8f * g.data().SlingshotMaxDistance});
    oxtest::release(g);
    ASSERT_LE(body.localScale.x, 0.1f) << "the release came during the animation";
    ASSERT_TRUE(g.world().has<Launch>(cube->Entity)) << "the request waits on the cube";
    // A pull of 0.8 of the maximum distance gives a power of 0.8. The tolerance allows for the
    // pointer's trip through screen coordinates.
    EXPECT_NEAR(g.world().get<Launch>(cube->Entity).power, 0.8f, 2e-3f);
    EXPECT_TRUE(cube->Body->isKinematic);

    int waited = 0;
    // The loop has no end condition of its own: it stops at the launch, or at the fatal assertion
    // after 600 frames.
    for (;; ++waited) {
        ASSERT_LT(waited, 600);
        // Read before the frame runs, since the frame may grow the body further. A read afterwards
        // could show a scale above a tenth that the launch check had not yet seen.
        const float scaleAtFrameStart = body.localScale.x;
        g.frame();
        if (g.world().has<MoveForward>(cube->Entity)) {
            EXPECT_GT(scaleAtFrameStart, 0.1f) << "launched once the body had grown past a tenth";
            break;
        }
        EXPECT_LE(scaleAtFrameStart, 0.1f) << "not launched although the body had grown";
        EXPECT_TRUE(g.world().has<Launch>(cube->Entity));
    }
    // A launch in the very first frame would mean that the waiting was never exercised.
    EXPECT_GT(waited, 0);
    EXPECT_FALSE(g.world().has<Launch>(cube->Entity));
    g.frame();
    // The launch acts as an impulse, so the speed is LaunchPower times the power, divided by the
    // mass: with a mass of 2, a power of 0.8 leaves 0.4 of LaunchPower.
    EXPECT_NEAR(glm::length(cube->Body->velocity()), g.data().LaunchPower * 0.8f / cube->Body->mass, 0.05f);
}

// Aiming pauses while a cube flies, so a slow shot that never ended would keep the next cube from
// coming. The cases cover both kinds of cube, a free lane, a sideways aim and a ramp at the launch
// position.
TEST(Launch, TheWeakestShotEndsItsFlightWhereverItIsAimed) {
    struct Case {
        const char* name;
        CubeDesc launch;
        glm::vec3 aim;
        bool ramp;
    };
    const CubeDesc numbered{CubeType::None, 8, {}, {}}, bomb{CubeType::Bomb, -1, {}, {}};
    const Case cases[] = {
        {"numbered, ahead", numbered, {0, 0, 1}, false},
        {"numbered, sideways", numbered, {1, 0, 0}, false},
        {"numbered, over a ramp", numbered, {0, 0, 1}, true},
        {"bomb, ahead", bomb, {0, 0, 1}, false},
        {"bomb, sideways", bomb, {1, 0, 0}, false},
        {"bomb, against a ramp", bomb, {0, 0, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        oxtest::Game g;
        Progress::SetFieldState(sideField(c.launch));
        g.startLevel();
        oxtest::startPlaying(g);
        CubeView* cube = g.launchCube();
        if (c.ramp) {
            engine::GameObject& ramp =
                g.data().Ramp->instantiate(cube->transform().position(), glm::quat(1, 0, 0, 0));
            g.rt()->Ramp = ramp.getInChildren<RampView>();
        }
        const ecs::Entity e = cube->Entity;
        // Just above the launch threshold; at 0.9 of it a release launches nothing.
        const float power = 1.2f * g.data().MinPowerPercent;
        // The cube flies opposite to the pull, so the aim is negated: to shoot along +x the
        // pointer moves along -x.
        oxtest::pressAndPull(g, -c.aim * (power * g.data().SlingshotMaxDistance));
        oxtest::release(g);
        ASSERT_TRUE(g.world().has<MoveForward>(e));
        int frames = 0;
        // The end of a flight may destroy the entity, so alive() is asked before its components
        // are. The cap of 3600 frames is a minute at 60 frames a second.
        while (e.alive() && g.world().has<MoveForward>(e) && frames < 60 * 60) {
            g.frame();
            ++frames;
        }
        EXPECT_TRUE(!e.alive() || !g.world().has<MoveForward>(e)) << "still in flight after a minute";
        g.frame();
        EXPECT_NE(g.launchCube(), nullptr) << "so the next cube comes";
    }
}
