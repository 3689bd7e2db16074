// Under a display (ctest runs this under Xvfb): the settings panel, the keyboard focus and aim, the
// colour-blind palette, a larger UI and the pause overlay as drawn; screenshots are kept in screenshots/.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/platform/window_backend.hpp"
#include "game/aiming/direction_line.hpp"
#include "game/ui/accessibility.hpp"
#include "game/ui/pause_screen.hpp"
#include "game/ui/settings_screen.hpp"
#include "support/harness.hpp"
#include "support/screenshots.hpp"

using namespace Oxbrine;

namespace {

double share(const rendertest::Image& img, glm::vec4 box, glm::vec3 rgb, int tolerance) {
    return oxtest::share(img, box.x, box.y, box.z, box.w, rgb, tolerance);
}
using oxtest::shoot;

// The game in a window at the low tier (quick under the software renderer); null when none opens.
std::unique_ptr<oxbrine::app::Session> windowGame(const std::string& dir) {
    engine::log::setQuiet(true);
    std::string err;
    engine::WindowConfig config;
    config.quality = engine::render::Quality::Low;
    auto backend = engine::createWindowBackend(config, err);
    EXPECT_NE(backend, nullptr) << err;
    if (!backend) return nullptr;
    return std::make_unique<oxbrine::app::Session>(
        oxbrine::app::SessionConfig{OXBRINE_TEST_ASSETS_DIR, dir, 2, false, ""}, std::move(backend));
}

}  // namespace

TEST(ScreensInAWindow, SettingsFocusPaletteLargerUiAndPauseAreDrawn) {
    if (!engine::displayAvailable()) GTEST_SKIP() << "no display; ctest runs this under xvfb-run";
    const std::string dir = oxtest::makeTempDir("settings-window");
    auto game = windowGame(dir);
    ASSERT_NE(game, nullptr);
    oxbrine::app::Session& s = *game;
    engine::Keyboard pressed;
    s.engine().setKeySource([&](engine::Keyboard& k) {
        k.next = pressed.next;
        k.enter = pressed.enter;
        pressed = engine::Keyboard{};
    });
    s.runFrames(60);
    engine::ContextScope scope(s.engine().context());
    UI& ui = *engine::Registry::Get<UI>();

    // Tab walks the top row (sound, vibration, settings) to the round settings button: a yellow rim
    // around it.
    for (int i = 0; i < 3; ++i) {
        pressed.next = true;
        s.runFrames(2);
    }
    const rendertest::Image focus = shoot(s, "focus");
    EXPECT_GT(share(focus, {0.33f, 0.0f, 0.52f, 0.12f}, {255, 214, 51}, 30), 0.03) << "the focus rim";

    // Enter opens the panel; its switch turns on the colour-blind palette.
    pressed.enter = true;
    s.runFrames(2);
    SettingsScreen& settings = *ui.SettingsScreen.get();
    ASSERT_TRUE(settings.gameObject().activeSelf());
    settings.ColorBlindButton->setIsOn(true);
    settings.ReducedMotionButton->setIsOn(true);
    s.runFrames(3);
    const rendertest::Image panel = shoot(s, "settings");
    EXPECT_GT(share(panel, {0.15f, 0.2f, 0.85f, 0.7f}, {255, 255, 255}, 8), 0.3) << "the white panel";
    EXPECT_GT(share(panel, {0.15f, 0.15f, 0.85f, 0.25f}, {58, 134, 255}, 30), 0.01) << "the blue title";

    settings.Show(false);
    s.runFrames(3);
    const rendertest::Image palette = shoot(s, "colorblind");
    const glm::vec4 two = SafeColor(2) * 255.0f;
    EXPECT_GT(share(palette, {0.0f, 0.3f, 1.0f, 0.5f}, {two.r, two.g, two.b}, 60), 0.002)
        << "the 2 on the field in the palette's pale yellow";

    // The largest UI size: the buttons grow.
    while (Progress::UiScale() != 110) settings.OnUiScaleClick();
    s.runFrames(2);
    const rendertest::Image larger = shoot(s, "ui_scale_110");
    const glm::vec4 corner{0.28f, 0.0f, 0.58f, 0.16f};
    EXPECT_GT(share(larger, corner, {255, 214, 51}, 30), share(focus, corner, {255, 214, 51}, 30))
        << "the focus rim grows with the button";

    // In the background: the dimmed field and the "Paused" card.
    while (Progress::UiScale() != 100) settings.OnUiScaleClick();
    // A frame drawn right after the overlay shows: a real pause comes from the window system.
    ui.PauseScreen->Follow(true);
    s.engine().backend().render();
    const rendertest::Image paused = shoot(s, "paused");
    EXPECT_GT(share(paused, {0.3f, 0.45f, 0.7f, 0.55f}, {255, 255, 255}, 8), 0.3) << "the white card";
    std::filesystem::remove_all(dir);
}

TEST(ScreensInAWindow, AKeyboardAimShowsItsDirectionLine) {
    if (!engine::displayAvailable()) GTEST_SKIP() << "no display; ctest runs this under xvfb-run";
    const std::string dir = oxtest::makeTempDir("keys-window");
    auto game = windowGame(dir);
    ASSERT_NE(game, nullptr);
    oxbrine::app::Session& s = *game;
    engine::Keyboard keys;
    s.engine().setKeySource([&](engine::Keyboard& k) {
        k.left = keys.left;
        k.pullMore = keys.pullMore;
        k.shoot = keys.shoot;
        keys.shoot = false;
    });
    s.runFrames(60);
    keys.shoot = true;
    s.runFrames(90);
    ASSERT_EQ(s.state(), State::Playing);
    keys.left = keys.pullMore = true;
    s.runFrames(30);
    engine::ContextScope scope(s.engine().context());
    auto* rt = engine::Registry::Get<RuntimeData>();
    ASSERT_NE(rt, nullptr);
    ASSERT_NE(rt->DirectionLine.get(), nullptr);
    EXPECT_TRUE(rt->DirectionLine->gameObject().activeSelf()) << "the aim is shown while the keys are held";
    shoot(s, "keyboard_aim");
    std::filesystem::remove_all(dir);
}
