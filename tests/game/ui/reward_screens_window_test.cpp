// Under a display (ctest runs this under Xvfb): the skin screen with its tiles, the level reward screen,
// the start screen with both switches off and the pads in a narrow window are drawn; the screenshots
// are kept in screenshots/ of the build tree.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/platform/window_backend.hpp"
#include "game/core/helper.hpp"
#include "game/flow/power_up_button.hpp"
#include "game/ui/screens.hpp"
#include "support/harness.hpp"
#include "support/png_reader.hpp"
#include "support/screenshots.hpp"

using namespace Oxbrine;

namespace {

// Runs a session in a real window, brings up one screen after another and measures in screenshots
// how much of a region has an expected colour. WindowGame owns the temporary directory, the
// scripted pointer and the session; tests run frames until a screen has settled, take an image
// with shoot and pass it to share. Regions are fractions of the image with y growing downwards.
// Without a backend the session stays null, so each test asserts on it before anything else uses
// it.
struct WindowGame {
    // A constructor cannot use ASSERT, so a missing backend is recorded with EXPECT and leaves the
    // session null. The directory is made before the early return, so the destructor has one to
    // remove in either case.
    explicit WindowGame(engine::WindowConfig config = {}) {
        engine::log::setQuiet(true);
        std::string err;
        auto backend = engine::createWindowBackend(config, err);
        EXPECT_NE(backend, nullptr) << err;
        dir = oxtest::makeTempDir("window-rewards");
        if (!backend) return;
        session = std::make_unique<oxbrine::app::Session>(
            oxbrine::app::SessionConfig{OXBRINE_TEST_ASSETS_DIR, dir, 2, false, ""}, std::move(backend));
        // The lambda captures this, so the WindowGame must stay at the same address for as long as
        // the session runs.
        session->engine().setPointerSource([this](engine::Pointer& p) { pointer.apply(p); });
    }
    ~WindowGame() {
        // The session ends before its directory is deleted, while the pointer its source refers to
        // still exists.
        session.reset();
        std::filesystem::remove_all(dir);
    }
    UI& ui() { return *engine::Registry::Get<UI>(); }
    // A failed screenshot or read is recorded but does not stop the test, and the image is
    // returned either way; a caller that depends on it should check the width first.
    rendertest::Image shoot(const std::string& name) {
        std::filesystem::create_directories("screenshots");
        const std::string path = "screenshots/" + name + ".png";
        EXPECT_TRUE(session->engine().backend().screenshot(path)) << path;
        rendertest::Image img;
        EXPECT_TRUE(rendertest::readPng(path, img)) << path;
        return img;
    }
    // Down for one frame and then up is a tap without a pull. The position also lies inside the
    // narrow window, as 270 is less than 360. The 60 frames afterwards give the start of play time
    // to settle.
    void tapField() {
        pointer.position = {270.0f, 420.0f};
        pointer.held = true;
        session->runFrame();
        pointer.held = false;
        session->runFrames(60);
    }

    std::string dir;
    oxtest::ScriptedPointer pointer;
    std::unique_ptr<oxbrine::app::Session> session;
};

using rendertest::share;

}  // namespace

TEST(ScreensInAWindow, SkinScreenRewardScreenAndTheSwitchesOff) {
    if (!engine::displayAvailable()) GTEST_SKIP() << "no display; ctest runs this under xvfb-run";
    WindowGame w;
    ASSERT_NE(w.session, nullptr);
    w.session->runFrames(90);
    ASSERT_EQ(w.session->state(), State::Before);

    w.ui().StartScreen->SoundButton->setIsOn(false);
    w.ui().StartScreen->VibrateButton->setIsOn(false);
    w.session->runFrames(2);
    w.shoot("switches_off");
    EXPECT_EQ(w.ui().StartScreen->SoundButton->Icon->sprite, "sound_off");
    EXPECT_EQ(w.ui().StartScreen->VibrateButton->Icon->sprite, "vibrate_off");

    Progress::Skins().Add(2);
    w.ui().SkinScreen->Show(true);
    w.session->runFrames(20);
    const rendertest::Image skins = w.shoot("skins");
    // The selected classic tile's green frame, and the white tiles over the dim.
    EXPECT_GT(share(skins, 0.1f, 0.28f, 0.9f, 0.7f, {14, 173, 105}, 30), 0.004) << "the selection frame";
    EXPECT_GT(share(skins, 0.1f, 0.28f, 0.9f, 0.7f, {255, 255, 255}, 10), 0.03) << "the tiles";
    // The skin screen must be gone before the tap, because a press on the UI does not start the
    // game.
    w.ui().SkinScreen->Show(false);

    w.tapField();
    ASSERT_EQ(w.session->state(), State::Playing);
    auto* rt = engine::Registry::Get<RuntimeData>();
    // Looks for an unlock that has a screen of its own and gives a bomb, so that the win below
    // leads to the reward screen. If several match, the last one is taken; if none does, the
    // current unlock stays.
    for (const UnlockInfo& u : engine::Registry::Get<StaticData>()->Unlocks)
        if (u.ShowScreen && u.RvRewardInfo.Type == RewardType::Bomb) rt->UnlockInfo = u;
    // The win is set directly, so no cube has to reach the target number.
    Helper::ChangeState(*w.session->world(), State::Win);
    w.session->runFrames(150);
    const rendertest::Image unlock = w.shoot("unlock");
    EXPECT_GT(share(unlock, 0.2f, 0.3f, 0.8f, 0.6f, {255, 255, 255}, 8), 0.25) << "the white panel";
    EXPECT_GT(share(unlock, 0.2f, 0.6f, 0.8f, 0.75f, {14, 173, 105}, 30), 0.03) << "the green video button";
}

TEST(ScreensInAWindow, ThePadsWithTheirPicturesInANarrowWindow) {
    if (!engine::displayAvailable()) GTEST_SKIP() << "no display; ctest runs this under xvfb-run";
    engine::WindowConfig narrow;
    narrow.width = 360;
    narrow.height = 1000;
    WindowGame w(narrow);
    ASSERT_NE(w.session, nullptr);
    w.session->runFrames(30);
    // The stocks are set before play because a pad that has no stock and was never granted stays
    // hidden, and there would be nothing to measure.
    Progress::SetBombAmount(2);
    Progress::SetRampAmount(3);
    w.tapField();
    ASSERT_EQ(w.session->state(), State::Playing);
    w.session->runFrames(60);
    const rendertest::Image play = w.shoot("pads_narrow");
    // Stops here when no image could be read, before share measures it.
    ASSERT_GT(play.width, 0);
    // The red bomb pad in the lower left quarter, the yellow ramp pad in the lower right one.
    EXPECT_GT(share(play, 0.0f, 0.55f, 0.5f, 0.85f, {239, 71, 111}, 40), 0.005) << "the bomb pad";
    EXPECT_GT(share(play, 0.5f, 0.55f, 1.0f, 0.85f, {255, 183, 3}, 40), 0.005) << "the ramp pad";
}
