// Under a display (ctest runs this under Xvfb): the start screen, the game in play and the lose screen
// are drawn with their texts, and their screenshots are kept in screenshots/ of the build tree.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/platform/window_backend.hpp"
#include "game/core/helper.hpp"
#include "game/ui/screens.hpp"
#include "support/harness.hpp"
#include "support/screenshots.hpp"

using namespace Oxbrine;

using oxtest::share;
using oxtest::shoot;

// Takes one session in a real window from the start screen through play to the lose screen, and
// measures in a screenshot of each how much of a region has the expected colour. The steps build
// on each other, so the state is asserted before each shot. Frames run first to give the screens
// time to appear. Texts are recognised by colour and place and are not read, so a wrong word in
// the right colour would pass.
TEST(ScreensInAWindow, StartPlayAndLoseScreensShowTheirTexts) {
    if (!engine::displayAvailable()) GTEST_SKIP() << "no display; ctest runs this under xvfb-run";
    engine::log::setQuiet(true);
    std::string err;
    auto backend = engine::createWindowBackend({}, err);
    ASSERT_NE(backend, nullptr) << err;
    const std::string dir = oxtest::makeTempDir("window");
    oxbrine::app::Session s({OXBRINE_TEST_ASSETS_DIR, dir, 2, false, ""}, std::move(backend));
    oxtest::ScriptedPointer pointer;
    // The pointer is captured by reference, so changes made to it below reach the session with the
    // next frame it runs.
    s.engine().setPointerSource([&](engine::Pointer& p) { pointer.apply(p); });
    s.runFrames(90);
    ASSERT_EQ(s.state(), State::Before);

    const rendertest::Image start = shoot(s, "start");
    ASSERT_GT(start.width, 0);
    EXPECT_GT(share(start, 0.05f, 0.12f, 0.95f, 0.24f, {255, 255, 255}, 12), 0.08)
        << "the white title over the sky";

    pointer.position = {270.0f, 420.0f};
    pointer.held = true;
    s.runFrame();
    pointer.held = false;
    s.runFrames(60);
    ASSERT_EQ(s.state(), State::Playing);
    const rendertest::Image play = shoot(s, "play");
    EXPECT_GT(share(play, 0.35f, 0.03f, 0.65f, 0.14f, {255, 255, 255}, 12), 0.03) << "the score at the top";

    // The loss is set directly, so no losing field has to be built.
    Helper::ChangeState(*s.world(), State::Lose);
    s.runFrames(60);
    ASSERT_EQ(s.state(), State::Lose);
    const rendertest::Image lose = shoot(s, "lose");
    // The limit is far higher than the 0.03 and 0.08 used for white texts, because a panel is a
    // filled area and letters cover only part of theirs.
    EXPECT_GT(share(lose, 0.2f, 0.3f, 0.8f, 0.6f, {255, 255, 255}, 8), 0.3) << "the white panel";
    EXPECT_GT(share(lose, 0.2f, 0.2f, 0.8f, 0.35f, {255, 79, 109}, 40), 0.01) << "the red title";
    std::filesystem::remove_all(dir);
}
