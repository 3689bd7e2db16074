// The level goal on the game screen and the celebration of a completed level, in the real game.
#include "game/ui/goal_view.hpp"

#include <gtest/gtest.h>

#include "game/core/helper.hpp"
#include "game/ui/screens.hpp"
#include "support/harness.hpp"

using namespace Oxbrine;

namespace {

// Runs the real game through oxtest::Game and checks what the GoalView under the UI displays:
// level, numbers, fill bar, colours and celebration. Each test puts the game into play with known
// cubes through playWithField, fetches the view with goalOf and reads it once frames have run.
// Cubes are asked for by entities carrying a SpawnCubeCubeDesc, so the view can only follow after
// a few frames. The lookup goes through the registry, so a game must exist first; a missing view
// throws instead of giving null.
GoalView& goalOf() {
    GoalView* v = engine::Registry::Get<UI>()->gameObject().getInChildren<GoalView>();
    if (!v) throw std::runtime_error("the UI has no GoalView");
    return *v;
}

// Enters Playing by a state change instead of a press, so no shot disturbs the field. The cubes
// spawn 1.5 apart from x = -3: {4, 32, 8} gives -3, -1.5 and 0. A failed ASSERT in here returns
// from this helper only, and the calling test goes on.
void playWithField(oxtest::Game& g, std::initializer_list<int32_t> numbers) {
    g.startLevel();
    Helper::ChangeState(g.world(), State::Playing);
    float x = -3.0f;
    for (int32_t n : numbers) {
        g.world().get<SpawnCubeCubeDesc>(g.world().create()).CubeDesc = {
            CubeType::None, n, {x, 0.5f, 5.0f}, {}};
        x += 1.5f;
    }
    g.frames(3);
    ASSERT_EQ(g.state(), State::Playing);
}

TEST(Goal, ShowsTheLevelTheBiggestCubeAndTheTargetWithProgressInDoublings) {
    oxtest::Game g;
    playWithField(g, {4, 32, 8});
    GoalView& goal = goalOf();
    ASSERT_EQ(g.rt()->UnlockInfo.Number, 64);
    EXPECT_EQ(goal.Level->text, "LEVEL 1");
    EXPECT_EQ(goal.CurrentNumber->text, "32");
    EXPECT_EQ(goal.TargetNumber->text, "64");
    // The right anchor is the filled share of the bar, counted in powers of two: log2(32) /
    // log2(64) = 5 / 6, about 0.833. A linear share would give 32 / 64 = 0.5.
    EXPECT_NEAR(goal.Fill->anchorMax.x, 5.0f / 6.0f, 1e-5f) << "32 is five of the six doublings to 64";
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(goal.Current->color[k], g.rt()->GetColor(32)[k], 1e-5f);
        EXPECT_NEAR(goal.Target->color[k], g.rt()->GetColor(64)[k], 1e-5f);
    }
    EXPECT_FALSE(goal.Celebrating());

    // A bigger cube moves the bar on; a smaller one does not.
    g.world().get<SpawnCubeCubeDesc>(g.world().create()).CubeDesc = {
        CubeType::None, 2, {3.0f, 0.5f, 3.0f}, {}};
    g.frames(2);
    EXPECT_EQ(goal.CurrentNumber->text, "32");
}

TEST(Goal, AWinThatPlaysStraightOnIsCelebratedAndTheNextTargetShown) {
    oxtest::Game g;
    playWithField(g, {8});
    GoalView& goal = goalOf();
    ASSERT_FALSE(g.rt()->UnlockInfo.ShowScreen);
    ASSERT_FALSE(goal.Celebration->gameObject().activeSelf()) << "hidden until a level is won";
    // A cube spawned with the target number wins the level by itself, without a merge.
    g.world().get<SpawnCubeCubeDesc>(g.world().create()).CubeDesc = {
        CubeType::None, g.rt()->UnlockInfo.Number, {0.0f, 0.5f, 3.0f}, {}};
    g.frames(3);
    ASSERT_EQ(g.state(), State::Playing);
    // The stored level counts from zero: it is 1 after the first win, is displayed as "LEVEL 2",
    // and takes its target from Unlocks[1].
    ASSERT_EQ(Progress::CurrentLevel(), 1);
    EXPECT_TRUE(goal.Celebrating());
    EXPECT_TRUE(goal.Celebration->gameObject().activeSelf());
    EXPECT_EQ(goal.Banner->text, "Level 1 complete");
    EXPECT_GT(goal.Burst->particleCount(), 0);
    g.frame();
    EXPECT_EQ(goal.Level->text, "LEVEL 2");
    EXPECT_EQ(goal.TargetNumber->text, std::to_string(g.data().Unlocks[1].Number));

    g.framesFor(goal.CelebrationTime + 0.2);
    EXPECT_FALSE(goal.Celebrating());
    EXPECT_FALSE(goal.Celebration->gameObject().activeSelf()) << "the banner fades and goes";
}

TEST(Goal, AContinuedGameShowsItsLevelWithoutACelebration) {
    const std::string dir = oxtest::makeTempDir("goal");
    {
        // The first game ends with this block, before the second opens the same directory, so the
        // level can reach the second one only through the store. Stored level 2 is displayed as
        // "LEVEL 3".
        oxtest::Game first(1, dir);
        first.startLevel();
        Progress::SetCurrentLevel(2);
    }
    oxtest::Game g(1, dir);
    playWithField(g, {16});
    EXPECT_EQ(goalOf().Level->text, "LEVEL 3");
    EXPECT_FALSE(goalOf().Celebrating());
    std::filesystem::remove_all(dir);
}

}  // namespace
