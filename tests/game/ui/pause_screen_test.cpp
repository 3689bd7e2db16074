// Pausing in the background: nothing moves, game time stands still, the field is saved, "Paused" shows;
// back in front the game goes on where it was.
#include "game/ui/pause_screen.hpp"

#include <gtest/gtest.h>

#include "../aiming/aiming.hpp"
#include "engine/time/clock.hpp"
#include "game/core/run_stats.hpp"
#include "support/harness.hpp"

using namespace Oxbrine;

namespace {

// Sends a running headless game into the background and back, and checks what stops, what is
// stored and what goes on afterwards. The tests reach the backend through backendOf, whose
// static_cast is valid only while the harness runs on a HeadlessBackend. Frames have to run after
// each change of the background flag before the overlay, the clock, the shot or the log is read.
engine::HeadlessBackend& backendOf(oxtest::Game& g) {
    return static_cast<engine::HeadlessBackend&>(g.session->engine().backend());
}

}  // namespace

TEST(Pause, GoingToTheBackgroundSavesTheFieldAndShowsPaused) {
    oxtest::Game g;
    g.startLevel();
    oxtest::startPlaying(g);
    PauseScreen& overlay = *engine::Registry::Get<UI>()->PauseScreen.get();
    {
        // The stored field is cleared first, so the cubes read back below can only have been saved
        // after this point.
        engine::ContextScope scope(g.session->engine().context());
        Progress::ClearState();
    }
    backendOf(g).setInBackground(true);
    g.frames(3);
    EXPECT_TRUE(overlay.gameObject().activeSelf());
    EXPECT_TRUE(g.logged("paused"));
    engine::ContextScope scope(g.session->engine().context());
    const FieldState saved = Progress::GetFieldState();
    EXPECT_EQ(saved.Cubes.size(), size_t(g.session->fieldCubes()));
    EXPECT_EQ(saved.CurrentCube.Number, g.launchCube()->Number);
}

TEST(Pause, InTheBackgroundAShotStandsStillAndGoesOnFromThereWhenTheGameComesBack) {
    oxtest::Game g;
    g.startLevel();
    oxtest::startPlaying(g);
    oxtest::pressAndPull(g, {0.0f, 0.0f, -2.0f});
    // Letting go after the pull launches the cube. Eight frames later it still carries
    // MoveForward, which is how the loop below finds it.
    g.pointer.held = false;
    g.frames(8);
    CubeView* shot = nullptr;
    for (ecs::Entity e : g.world().filter<Cube, MoveForward>()) shot = g.world().get<Cube>(e).view.get();
    ASSERT_NE(shot, nullptr) << "a cube in flight";
    auto& backend = backendOf(g);
    PauseScreen& overlay = *engine::Registry::Get<UI>()->PauseScreen.get();
    EXPECT_FALSE(overlay.gameObject().activeSelf());
    // Taken after the launch, so the number must be the same at the end; a higher one would mean a
    // second shot.
    const long long shots = RunStats::Get().Shots;

    backend.setInBackground(true);
    // One frame lets the pause take hold before position and time are recorded. The 120 frames
    // that follow must leave both exactly equal, with no tolerance.
    g.frame();
    const glm::vec3 at = shot->transform().position();
    const double time = g.session->engine().clock().time;
    g.frames(120);
    EXPECT_TRUE(overlay.gameObject().activeSelf());
    EXPECT_EQ(shot->transform().position(), at) << "physics stands still";
    EXPECT_EQ(g.session->engine().clock().time, time) << "so does game time";
    // A press in the background goes nowhere.
    g.pointer.position = g.screenOf({0.0f, 0.0f, 4.0f});
    // Press and release each get frames of their own while paused, so a complete gesture is
    // offered and nothing is still held when the game comes back.
    g.pointer.held = true;
    g.frames(2);
    g.pointer.held = false;
    g.frames(2);

    backend.setInBackground(false);
    g.frames(5);
    EXPECT_FALSE(overlay.gameObject().activeSelf());
    EXPECT_TRUE(g.logged("resumed"));
    EXPECT_GT(g.session->engine().clock().time, time);
    EXPECT_NE(shot->transform().position(), at) << "the shot flies on from where it stopped";
    EXPECT_EQ(g.state(), State::Playing);
    EXPECT_EQ(RunStats::Get().Shots, shots) << "the press made in the background shot nothing";
}
