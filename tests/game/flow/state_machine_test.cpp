// The run's states with real frames: start by a press, lose at the line, win at the target.
#include <gtest/gtest.h>

#include "game/core/helper.hpp"
#include "game/ui/screens.hpp"
#include "support/harness.hpp"

using namespace Oxbrine;

namespace {

// Turns a point on the ground into a pointer position through the current camera, so it has to be
// asked for after the level is up.
glm::vec2 fieldPoint(oxtest::Game& g) {
    return g.screenOf({0.0f, 0.0f, 4.0f});
}

// Runs a single frame with the pointer down. The release is only set here; the game sees it in the
// next frame, which the caller has to run.
void pressAndRelease(oxtest::Game& g, glm::vec2 at) {
    g.pointer.position = at;
    g.pointer.held = true;
    g.frame();
    g.pointer.held = false;
}

// The first frame raises the request and the second applies it. A failed assertion leaves just
// this helper, not the test that called it.
void startPlaying(oxtest::Game& g) {
    pressAndRelease(g, fieldPoint(g));
    g.frame();
    ASSERT_EQ(g.state(), State::Playing);
}

// Builds the state to be stored before a level starts, which makes the game continue from it
// instead of placing a start layout.
FieldState savedField(std::vector<CubeDesc> cubes, CubeDesc launch) {
    FieldState f;
    f.Cubes = std::move(cubes);
    f.CurrentCube = launch;
    return f;
}

}  // namespace

TEST(StateMachine, APressOnTheFieldStartsPlayingOneFrameLater) {
    oxtest::Game g;
    g.startLevel();
    g.pointer.position = fieldPoint(g);
    g.pointer.held = true;
    g.frame();
    EXPECT_EQ(g.state(), State::Before) << "the request is applied next frame";
    g.frame();
    EXPECT_EQ(g.state(), State::Playing);
    EXPECT_TRUE(g.logged("new state: Playing"));
    auto* ui = engine::Registry::Get<UI>();
    // The screens follow the state: the start screen goes and the game screen comes in the frame
    // that applies Playing.
    EXPECT_FALSE(ui->StartScreen->gameObject().activeSelf());
    EXPECT_TRUE(ui->GameScreen->gameObject().activeSelf());
}

TEST(StateMachine, APressOverTheUiDoesNotStart) {
    oxtest::Game g;
    g.startLevel();
    auto* ui = engine::Registry::Get<UI>();
    auto* skinButton = ui->StartScreen->SkinButton.get();
    ASSERT_NE(skinButton, nullptr);
    const auto* rect = skinButton->gameObject().get<engine::ui::RectTransform>();
    // The middle of a real button, computed for the current screen size, so the press surely falls
    // on the UI and not beside it.
    const glm::vec2 at = rect->screenRect(g.session->engine().backend().screenSize()).center();
    g.pointer.position = at;
    g.frame();  // hovering first, as a mouse would
    pressAndRelease(g, at);
    // More than the one frame that a request needs, so a start that was merely delayed would be
    // caught too.
    g.frames(3);
    EXPECT_EQ(g.state(), State::Before);
}

TEST(StateMachine, AFieldCubeAtTheLineLosesOnlyAfterTheGracePeriodAndOnlyWhilePlaying) {
    oxtest::Game g;
    Progress::SetCurrentScore(120);
    Progress::SetFieldState(savedField({{CubeType::None, 8, {0.0f, 0.5f, -2.9f}, {}},
                                        {CubeType::None, 4, {-2.0f, 0.5f, 3.0f}, {}},
                                        {CubeType::None, 2, {2.0f, 0.5f, 4.0f}, {}}},
                                       {CubeType::None, 16, {}, {}}));
    g.startLevel();
    ASSERT_EQ(g.cubes().size(), 3u);
    // Longer than the grace period of 2 s, so the age of the cube is no longer what holds the loss
    // back; the state is.
    g.framesFor(2.5);
    EXPECT_EQ(g.state(), State::Before) << "the line judges only while Playing";

    // A fresh stamp: the cube came into play just now, so the grace period starts again.
    for (ecs::Entity e : g.cubes()) g.world().get<LifeTime>(e).value = float(engine::time::now());
    startPlaying(g);
    // 1.5 s after the new stamp is still below 2 s; the further second makes about 2.5 s and
    // passes it.
    g.framesFor(1.5);
    EXPECT_EQ(g.state(), State::Playing) << "still inside the 2 s grace period";
    g.framesFor(1.0);
    ASSERT_EQ(g.state(), State::Lose);
    EXPECT_EQ(g.countLogged("Collide with Cube (CubeView)") >= 1, true);

    auto* lose = engine::Registry::Get<UI>()->LoseScreen.get();
    EXPECT_TRUE(lose->gameObject().activeSelf());
    EXPECT_EQ(lose->CurrentScore->text, "150") << "120 + 8 + 4 + 2 + 16, added once";
    EXPECT_EQ(lose->HighScore->text, "150");
    EXPECT_EQ(Progress::MaxScore(), 150);
    // The run's score moves into the best score and is then cleared, and the saved field with it,
    // so the next run starts from nothing.
    EXPECT_EQ(Progress::CurrentScore(), 0);
    EXPECT_TRUE(Progress::GetFieldState().Cubes.empty());
    EXPECT_TRUE(g.cubes(false).empty()) << "every cube is removed in the frame of the loss";
}

TEST(StateMachine, ASecondLoseRequestInOneRunIsAbsorbed) {
    oxtest::Game g;
    Progress::SetCurrentScore(10);
    g.startLevel();
    startPlaying(g);
    // Summed now because the loss removes the cubes. The launch cube is included, as it counts
    // towards the final score.
    const int cubesSum = [&] {
        int s = 0;
        for (ecs::Entity e : g.cubes(false)) s += g.numberOf(e);
        return s;
    }();
    // Both requests wait for the same frame. If the second were carried out as well, the cubes
    // could be added twice and the score would read 10 + 2 x cubesSum.
    Helper::ChangeState(g.world(), State::Lose);
    Helper::ChangeState(g.world(), State::Lose);
    g.frame();
    EXPECT_EQ(g.state(), State::Lose);
    EXPECT_EQ(g.countLogged("new state: Lose"), 2) << "both requests are logged";
    EXPECT_EQ(engine::Registry::Get<UI>()->LoseScreen->CurrentScore->text, std::to_string(10 + cubesSum));
    EXPECT_EQ(Progress::MaxScore(), 10 + cubesSum);
}

TEST(StateMachine, AMergeReachingTheTargetWinsOnceAndPlayGoesOnWithTheNextTarget) {
    oxtest::Game g;
    g.startLevel();
    startPlaying(g);
    ASSERT_FALSE(g.rt()->UnlockInfo.ShowScreen) << "the first level plays on without the reward screen";
    // Copied before the win, since going up a level replaces the unlock entry held by the runtime
    // data.
    const int32_t target = g.rt()->UnlockInfo.Number;
    const int32_t nextTarget = g.data().Unlocks[1].Number;
    // Two cubes reaching the target in one frame raise two requests; the level goes up once.
    for (float x : {-1.5f, 1.5f})
        g.world().get<SpawnCubeCubeDesc>(g.world().create()).CubeDesc = {
            CubeType::None, target, {x, 0.5f, 5.0f}, {}};
    // The steps take three frames: the cubes appear and ask for Win, Win is applied and the level
    // goes from 0 to 1, then Playing is applied with the next target.
    g.frame();
    EXPECT_EQ(g.state(), State::Playing) << "the win is applied next frame";
    g.frame();
    EXPECT_EQ(g.state(), State::Win);
    EXPECT_EQ(Progress::CurrentLevel(), 1);
    EXPECT_EQ(g.rt()->CurrentLevel, 1);
    g.frame();
    EXPECT_EQ(g.state(), State::Playing);
    EXPECT_EQ(g.countLogged("new state: Win"), 2);
    // One from the opening press and one from the return after the win; the second Win request
    // adds none.
    EXPECT_EQ(g.countLogged("new state: Playing"), 2);
    EXPECT_EQ(g.rt()->UnlockInfo.Number, nextTarget);
    EXPECT_EQ(Progress::CurrentLevel(), 1) << "one level up however many requests";
}

// Covers the order Win, Lose, Playing: the win asks for Playing while a loss is already queued
// behind it, so that request arrives when the state is Lose and must be dropped.
TEST(StateMachine, AWinAppliedJustBeforeALossInOneRunDoesNotLeadBackToPlaying) {
    oxtest::Game g;
    g.startLevel();
    startPlaying(g);
    ASSERT_FALSE(g.rt()->UnlockInfo.ShowScreen) << "the win asks for Playing at once";
    g.world().get<SpawnCubeCubeDesc>(g.world().create()).CubeDesc = {
        CubeType::None, g.rt()->UnlockInfo.Number, {0.0f, 0.5f, 5.0f}, {}};
    g.frame();  // the win check raises Win
    // Between two frames, as the lose line does from its physics callback.
    Helper::ChangeState(g.world(), State::Lose);
    g.frame();  // Win, then Lose, in one run
    ASSERT_EQ(g.state(), State::Lose);
    // Gives the late Playing request time to be handled, so the state is judged after it and not
    // before.
    g.frames(3);
    EXPECT_EQ(g.state(), State::Lose) << "only the lose screen's restart leaves Lose";
    EXPECT_TRUE(g.logged("state request Playing absorbed in Lose"));
    EXPECT_EQ(g.countLogged("new state: Playing"), 1) << "only the first press";
    EXPECT_TRUE(engine::Registry::Get<UI>()->LoseScreen->gameObject().activeSelf());
    EXPECT_TRUE(g.cubes(false).empty());
}

TEST(StateMachine, AFieldRebuiltByAReloadLateInARunGetsTheFullGracePeriodAtTheLine) {
    oxtest::Game g;
    g.startLevel();
    // Puts the clock well past the 2 s grace period. A rebuilt cube stamped with zero would look 5
    // s old and lose as soon as play starts.
    g.framesFor(5.0);  // the frame clock runs on across scene loads
    Progress::SetFieldState(savedField(
        {{CubeType::None, 8, {0.0f, 0.5f, -2.9f}, {}}, {CubeType::None, 4, {-2.0f, 0.5f, 3.0f}, {}}},
        {CubeType::None, 16, {}, {}}));
    Helper::LoadLevel(false);  // as a change of skin does
    // The reload needs frames to bring up the scene and rebuild the saved field before its cubes
    // can be counted.
    g.frames(2);
    ASSERT_EQ(g.cubes().size(), 2u) << "the saved field was rebuilt";
    for (ecs::Entity e : g.cubes()) {
        ASSERT_TRUE(g.world().has<LifeTime>(e));
        EXPECT_NEAR(g.world().get<LifeTime>(e).value, engine::time::now(), 0.1) << "stamped when rebuilt";
    }
    startPlaying(g);
    g.framesFor(1.0);
    EXPECT_EQ(g.state(), State::Playing) << "inside the grace period after the reload";
    // Together with the second before it this makes about 2.5 s since play began, beyond the grace
    // period, so the cube at the line now loses the run.
    g.framesFor(1.5);
    EXPECT_EQ(g.state(), State::Lose);
}
