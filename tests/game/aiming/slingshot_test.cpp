// Aiming by dragging with real frames: the pull, the clamp, the direction line and the release.
#include <gtest/gtest.h>

#include "aiming/aiming.hpp"
#include "game/aiming/direction_line.hpp"

using namespace Oxbrine;

namespace {

// Pointer positions go from world to screen and back to the aiming plane, so results match only to
// within a small rounding error.
constexpr float kTol = 2e-3f;

void expectNear(const glm::vec3& actual, const glm::vec3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, kTol) << what;
    EXPECT_NEAR(actual.y, expected.y, kTol) << what;
    EXPECT_NEAR(actual.z, expected.z, kTol) << what;
}

// The inner face of a side wall, from the scene.
float innerFaceX(oxtest::Game& g, const char* wall) {
    for (auto* root : g.session->engine().objects().roots())
        if (root->name == wall) {
            const engine::Transform& t = root->transform();
            // The wall's thickness is its x scale, centred on its position, and the inner face is
            // the one nearer x = 0. A wall at 5 with scale 1 gives 4.5, one at -5 gives -4.5.
            const float half = t.localScale.x * 0.5f;
            return t.position().x > 0 ? t.position().x - half : t.position().x + half;
        }
    // A fatal assertion cannot be used in a function that returns a value, so this records a
    // failure and returns 0.
    ADD_FAILURE() << "no " << wall;
    return 0.0f;
}

// True only while the cube is in flight: a destroyed entity or a finished flight also gives false.
// The alive() check comes first, so that no component is looked up on a dead entity.
bool launched(oxtest::Game& g, const CubeView* cube) {
    return cube->Entity.alive() && g.world().has<MoveForward>(cube->Entity);
}

}  // namespace

TEST(Slingshot, APullAimsOppositeToItAndAPushAlongIt) {
    struct Case {
        const char* name;
        glm::vec3 pull;  // in units of SlingshotMaxDistance
        glm::vec3 aim;   // expected direction
        float power;
    };
    // The slanted pulls are 3-4-5 triangles: parts of 0.3 and 0.4 make a length of 0.5, which is
    // the power, and a direction of 0.6 and 0.8. A pull with z at or below 0 is reversed and one
    // with z above 0 is kept, so the aim never points backwards. A pull of 2 is cut to full power,
    // 1.
    const Case cases[] = {
        {"straight back past the limit", {0, 0, -2}, {0, 0, 1}, 1.0f},
        {"back and towards +x", {0.3f, 0, -0.4f}, {-0.6f, 0, 0.8f}, 0.5f},
        {"forward and towards +x", {0.3f, 0, 0.4f}, {0.6f, 0, 0.8f}, 0.5f},
        {"sideways towards +x only", {0.5f, 0, 0}, {-1, 0, 0}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        oxtest::Game g;
        g.startLevel();
        oxtest::startPlaying(g);
        const StaticData& data = g.data();
        const float max = data.SlingshotMaxDistance;
        CubeView* cube = g.launchCube();
        const glm::vec3 start = oxtest::pressAndPull(g, c.pull * max);

        // The cube moves back along the aim, not after the pointer. In the third case the pointer
        // goes to (0.3, 0, 0.4) times the maximum, while the cube goes to (-0.3, 0, -0.4) times
        // it.
        const glm::vec3 d = c.aim * (c.power * max);
        expectNear(cube->transform().forward(), c.aim, "the cube faces the aim");
        expectNear(cube->transform().position(), start - d, "pulled back against the aim, at its height");
        DirectionLine* line = g.rt()->DirectionLine.get();
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->gameObject().activeSelf());
        expectNear(line->transform().forward(), c.aim, "the line points along the aim");
        expectNear(line->transform().position(), start - d, "the line starts at the pulled-back cube");
        expectNear(line->transform().localScale, glm::vec3(c.power), "the line's scale is the power");
        // Both colours are blended linearly by power, so at 0.5 each channel lies halfway between
        // its minimum and maximum.
        const glm::vec4 startColor = glm::mix(data.StartColorMin, data.StartColorMax, c.power);
        const glm::vec4 endColor = glm::mix(data.EndColorMin, data.EndColorMax, c.power);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(line->Line->startColor[i], startColor[i], kTol);
            EXPECT_NEAR(line->Line->endColor[i], endColor[i], kTol);
        }

        oxtest::release(g);
        EXPECT_TRUE(launched(g, cube)) << "a release above the threshold launches in the same frame";
        EXPECT_FALSE(line->gameObject().activeSelf()) << "the line is hidden on launch";
        // The release frame makes the launch; the body's velocity is read one frame later.
        g.frame();
        const glm::vec3 v = cube->Body->velocity();
        expectNear(v, c.aim * (data.LaunchPower * c.power / cube->Body->mass),
                   "launched along the aim with its power");
    }
}

TEST(Slingshot, TheLineReachesFromThePulledBackCubeToTheWallItPointsAt) {
    oxtest::Game g;
    g.startLevel();
    oxtest::startPlaying(g);
    const float max = g.data().SlingshotMaxDistance;
    const glm::vec3 start = oxtest::pressAndPull(g, {0.5f * max, 0.0f, 0.0f});
    // Aiming along -x from half a unit above the rest position: the probe meets the wall on that side.
    const float wall = innerFaceX(g, "WallRight");
    // The line is as long as the distance from the rest position to the wall, plus the half
    // maximum the cube was pulled away from it, plus one unit. With the face at -4, the rest at 0
    // and a maximum of 2, that is 4 + 1 + 1 = 6.
    const float expected = std::abs(wall - start.x) + 0.5f * max + 1.0f;
    // If the length reached the cap, the check below would measure the cap and not the wall.
    ASSERT_LT(expected, g.data().DirectionMaxLength);
    // Point 1 is the tip. The line's length lies along y in these coordinates, so x and z stay 0
    // whatever the aim.
    const glm::vec3 tip = g.rt()->DirectionLine->Line->getPosition(1);
    EXPECT_NEAR(tip.x, 0.0f, kTol);
    EXPECT_NEAR(tip.y, expected, kTol);
    EXPECT_NEAR(tip.z, 0.0f, kTol);

    // Straight ahead the far wall lies beyond the longest line.
    g.pointer.position = g.screenOf(start + glm::vec3(0.0f, 0.0f, -max));
    g.frame();
    EXPECT_NEAR(g.rt()->DirectionLine->Line->getPosition(1).y, g.data().DirectionMaxLength, kTol);
}

TEST(Slingshot, TheLineStopsAtTheNearestWallWhenManyLieAlongTheProbe) {
    // Panes of wall on the walls' layer across the probe's path, more than its buffer of hits holds;
    // the nearest one is made first, in the middle or last, so the engine reports it at some place.
    for (int nearestMadeAt : {0, 4, 9}) {
        SCOPED_TRACE(nearestMadeAt);
        oxtest::Game g;
        g.startLevel();
        oxtest::startPlaying(g);
        // The panes go on layer 11. Were it not in the mask, the probe would pass through them and
        // the test would check nothing.
        ASSERT_NE(g.data().WallMask & (1u << 11), 0u);
        const float max = g.data().SlingshotMaxDistance;
        const glm::vec3 rest = g.launchCube()->transform().position();
        const glm::vec3 pulled = rest + glm::vec3(0.5f * max, 0.0f, 0.0f);  // aiming along -x
        // This comes out one unit beyond the rest position on the aiming side: with the rest at 0
        // and a maximum of 2, the cube is pulled to 1 and the nearest pane stands at -1.
        const float nearestX = pulled.x - 0.5f * max - 1.0f;
        for (int i = 0; i < 10; ++i) {
            // Gives each pane a distinct rank, with 0 the nearest. For nearestMadeAt 4, panes 0 to
            // 3 get ranks 1 to 4, pane 4 gets 0, and panes 5 to 9 keep their own index.
            const int rank = i == nearestMadeAt ? 0 : i < nearestMadeAt ? i + 1 : i;
            engine::GameObject& pane = g.session->engine().objects().create("pane");
            pane.layer = 11;
            // Each rank stands 0.3 further along -x. The panes are raised by half a unit, the
            // height at which the probe runs.
            pane.transform().localPosition = {nearestX - 0.3f * float(rank), rest.y + 0.5f, rest.z};
            pane.add<engine::BoxCollider>().size = {0.1f, 2.0f, 2.0f};
        }
        const glm::vec3 start = oxtest::pressAndPull(g, {0.5f * max, 0.0f, 0.0f});
        // The probe meets the side facing the cube, half the pane's 0.1 thickness before its
        // centre.
        const float face = nearestX + 0.05f;
        const float expected = std::abs(face - start.x) + 0.5f * max + 1.0f;
        EXPECT_NEAR(g.rt()->DirectionLine->Line->getPosition(1).y, expected, 0.01f);
    }
}

TEST(Slingshot, AWeakPullLaunchesNothingAndLeavesTheAimShown) {
    for (float share : {0.0f, 0.9f}) {
        SCOPED_TRACE(share);
        oxtest::Game g;
        g.startLevel();
        oxtest::startPlaying(g);
        const StaticData& data = g.data();
        CubeView* cube = g.launchCube();
        // A share of the threshold, not of full power: with a threshold of 0.2 and a maximum of 2,
        // the share 0.9 pulls 0.36. The share 0 is a plain tap.
        const float length = share * data.MinPowerPercent * data.SlingshotMaxDistance;
        const glm::vec3 start = oxtest::pressAndPull(g, {0.0f, 0.0f, -length});
        g.frames(3);  // held still
        oxtest::release(g);
        g.frames(3);
        EXPECT_FALSE(launched(g, cube));
        EXPECT_FALSE(g.world().has<Launch>(cube->Entity));
        EXPECT_EQ(g.launchCube(), cube);
        expectNear(cube->transform().position(), start - glm::vec3(0.0f, 0.0f, length),
                   "stays where the drag left it");
        // A tap gives no direction to aim in, so the line is checked only for a real pull.
        if (share > 0.0f) {
            EXPECT_TRUE(g.rt()->DirectionLine->gameObject().activeSelf()) << "the line is not hidden";
            EXPECT_NEAR(g.rt()->DirectionLine->transform().localScale.x, share * data.MinPowerPercent, kTol);
        }
    }
}

TEST(Slingshot, APullJustAboveTheThresholdLaunches) {
    oxtest::Game g;
    g.startLevel();
    oxtest::startPlaying(g);
    const StaticData& data = g.data();
    CubeView* cube = g.launchCube();
    oxtest::pressAndPull(g, {0.0f, 0.0f, -1.5f * data.MinPowerPercent * data.SlingshotMaxDistance});
    oxtest::release(g);
    EXPECT_TRUE(launched(g, cube));
}

TEST(Slingshot, ATapAfterAShotDoesNotReuseThatShotsPower) {
    oxtest::Game g;
    Progress::SetFieldState(
        oxtest::fieldOf({{CubeType::None, 2, {3.5f, 0.45f, 6.0f}, {}}}, {CubeType::None, 8, {}, {}}));
    g.startLevel();
    oxtest::startPlaying(g);
    CubeView* first = g.launchCube();
    // The target only sets the direction; the power is the default of 1, the largest value that
    // could be carried over to the next cube.
    oxtest::shoot(g, first->transform().position() + glm::vec3(0, 0, 1));
    ASSERT_TRUE(launched(g, first));
    // launchCube() is null during the flight, so this waits for a different cube, at most 300
    // frames. waitForLaunchCube() then waits for its animation to end.
    for (int i = 0; i < 300 && (!g.launchCube() || g.launchCube() == first); ++i) g.frame();
    CubeView* next = oxtest::waitForLaunchCube(g);
    ASSERT_NE(next, nullptr) << "the shot ends at the back wall and the next cube comes";
    ASSERT_NE(next, first);

    const glm::vec3 rest = next->transform().position();
    // Press and release at the same point make a pull of zero, so a launch could only come from
    // power left over from the first shot.
    g.pointer.position = g.screenOf(rest);
    g.pointer.held = true;
    g.frame();
    oxtest::release(g);
    g.frames(3);
    EXPECT_FALSE(launched(g, next));
    EXPECT_EQ(g.launchCube(), next);
    expectNear(next->transform().position(), rest, "a tap does not move the cube");
}

TEST(Slingshot, AfterAPowerUpPressOnlyANewPressAimsAndItIsMeasuredFromThere) {
    oxtest::Game g;
    g.startLevel();
    oxtest::startPlaying(g);
    const float max = g.data().SlingshotMaxDistance;
    CubeView* cube = g.launchCube();
    const glm::vec3 rest = cube->transform().position();

    // A press is tracked, then a power-up takes it and sets the latch.
    g.pointer.position = g.screenOf(rest);
    g.pointer.held = true;
    g.frame();
    // Stands in for the power-up button, so the test needs no button press and no particular
    // power-up.
    g.rt()->NeedNewTouch = true;
    g.pointer.position = g.screenOf(rest + glm::vec3(0, 0, -max));
    g.frame();
    expectNear(cube->transform().position(), rest, "the finger still down from the button cannot aim");
    oxtest::release(g);
    EXPECT_TRUE(g.rt()->NeedNewTouch) << "only a press clears the latch";
    EXPECT_FALSE(g.world().has<Launch>(cube->Entity));

    // Away from the cube on purpose. If the drag were counted from the old press, the pull would
    // contain this offset and the cube would also move sideways.
    const glm::vec3 again = rest + glm::vec3(0.8f, 0.0f, 0.2f);
    g.pointer.position = g.screenOf(again);
    g.pointer.held = true;
    g.frame();
    EXPECT_FALSE(g.rt()->NeedNewTouch) << "cleared on the press frame";
    expectNear(cube->transform().position(), rest, "nothing else happens on that frame");
    g.frame();  // the new press is taken up
    g.pointer.position = g.screenOf(again + glm::vec3(0.0f, 0.0f, -0.5f * max));
    g.frame();
    expectNear(cube->transform().position(), rest - glm::vec3(0.0f, 0.0f, 0.5f * max),
               "the drag counts from the new press, not from the one the button took");
}

TEST(Slingshot, NothingIsAimedBeforeTheRunStarts) {
    oxtest::Game g;
    g.startLevel();
    ASSERT_EQ(g.state(), State::Before);
    CubeView* cube = oxtest::waitForLaunchCube(g);
    ASSERT_NE(cube, nullptr);
    const glm::vec3 rest = cube->transform().position();
    g.pointer.position = g.screenOf(rest);
    g.pointer.held = true;
    g.frame();  // this press asks for Playing, applied next frame
    // A full pull, which would clearly move the cube if the press had been taken up.
    g.pointer.position = g.screenOf(rest + glm::vec3(0, 0, -g.data().SlingshotMaxDistance));
    g.frame();
    // Playing is applied in the frame before; this one gives the aiming a frame in that state with
    // the pointer still held.
    g.frame();
    expectNear(cube->transform().position(), rest,
               "the press that started the run was not taken up as an aim");
    oxtest::release(g);
    EXPECT_FALSE(launched(g, cube));
}
