// Playing without a mouse: keys aim, pull and shoot through the pointer; Tab and Enter press buttons;
// Escape backs out of a screen before it quits.
#include <gtest/gtest.h>

#include <set>

#include "aiming.hpp"
#include "engine/ui/ui.hpp"
#include "game/core/run_stats.hpp"
#include "game/ui/screens.hpp"
#include "game/ui/settings_screen.hpp"
#include "support/keys.hpp"

using namespace Oxbrine;

namespace {

// Asks the registry on each call and dereferences the result unchecked, so call it only after
// startLevel().
UI& ui() {
    return *engine::Registry::Get<UI>();
}

glm::vec2 screen(oxtest::Game& g) {
    return g.session->engine().backend().screenSize();
}

// The walk starts at the object itself, so the root counts as inside itself. A null pointer skips
// the loop and gives false, so a lost focus shows up as a failed expectation.
bool inside(const engine::GameObject* o, const engine::GameObject& root) {
    for (; o; o = o->parent())
        if (o == &root) return true;
    return false;
}

}  // namespace

TEST(KeyboardPlay, SpaceStartsTheGameAndTheKeysAimPullAndShootTheCubeWhereTheyAim) {
    struct Case {
        const char* name;
        bool left, right;
        bool enterShoots;
        int side;  // sign of the launch's sideways speed; 0 for straight ahead
    };
    const Case cases[] = {
        {"right arrow, Space", false, true, false, 1},
        {"left arrow, Enter", true, false, true, -1},
        {"pull only, Space", false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        oxtest::Game g;
        oxtest::ScriptedKeys keys(g);
        g.startLevel();
        keys.pressed.shoot = true;
        g.frames(3);
        ASSERT_EQ(g.state(), State::Playing) << "a lone Space is a tap on the field";
        // Playing does not mean the cube is ready: it may still be appearing, so the aim waits
        // until its animation is over.
        CubeView* cube = oxtest::waitForLaunchCube(g);
        ASSERT_NE(cube, nullptr);
        // A baseline, so that only shots fired from here on count.
        const long long shots = RunStats::Get().Shots;

        keys.held.left = c.left;
        keys.held.right = c.right;
        keys.held.pullMore = true;
        g.framesFor(0.4);
        // All held keys go up and a frame runs before the count is checked, so the check covers
        // letting go as well as holding.
        keys.held = engine::Keyboard{};
        g.frame();
        EXPECT_EQ(RunStats::Get().Shots, shots) << "holding keys aims; it does not shoot";
        (c.enterShoots ? keys.pressed.enter : keys.pressed.shoot) = true;
        g.frames(20);
        ASSERT_EQ(RunStats::Get().Shots, shots + 1);
        ASSERT_TRUE(cube->Body.get());
        const glm::vec3 v = cube->Body->velocity();
        EXPECT_GT(v.z, 1.0f) << "into the field";
        // Sideways as the player sees it: on screen.
        const glm::vec3 p = cube->transform().position();
        // Projects the cube's position and the point it would reach in 0.1 seconds; their
        // difference is the direction of flight on screen. The limits below are shares of its
        // vertical part, so they do not depend on the window size. With a vertical part of 200, a
        // straight shot may drift 10 sideways, and a side shot must move more than 20 towards its
        // side.
        const glm::vec2 onScreen = g.screenOf(p + v * 0.1f) - g.screenOf(p);
        if (c.side == 0)
            EXPECT_NEAR(onScreen.x, 0.0f, 0.05f * std::abs(onScreen.y));
        else
            EXPECT_GT(onScreen.x * float(c.side), 0.1f * std::abs(onScreen.y));
    }
}

TEST(KeyboardPlay, TabWalksTheButtonsOfTheScreenOnTopAndEnterPressesTheFocusedOne) {
    oxtest::Game g;
    oxtest::ScriptedKeys keys(g);
    g.startLevel();
    ASSERT_EQ(g.state(), State::Before);
    SettingsScreen& settings = *ui().SettingsScreen.get();

    // The start screen's buttons; the first Tab focuses one of them.
    keys.pressed.next = true;
    g.frame();
    engine::GameObject* first = engine::ui::focused(screen(g));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(inside(first, ui().StartScreen->gameObject()));
    // The first focus and the three that follow fill indices 0 to 3, so one step back from the
    // last must land on seen[2].
    std::vector<engine::GameObject*> seen{first};
    for (int i = 0; i < 3; ++i) {
        keys.pressed.next = true;
        g.frame();
        seen.push_back(engine::ui::focused(screen(g)));
        EXPECT_TRUE(inside(seen.back(), ui().StartScreen->gameObject()));
    }
    keys.pressed.previous = true;
    g.frame();
    EXPECT_EQ(engine::ui::focused(screen(g)), seen[2]) << "Shift+Tab steps back";

    // On to the settings button (four buttons on the start screen), then Enter opens the panel.
    for (int i = 0; i < 4 && !engine::ui::focused(screen(g))->get<SettingsButton>(); ++i) {
        keys.pressed.next = true;
        g.frame();
    }
    // Four Tabs are enough to come round to any of the four buttons, wherever the focus stood when
    // the walk began.
    ASSERT_NE(engine::ui::focused(screen(g))->get<SettingsButton>(), nullptr) << "Tab reaches the settings";
    keys.pressed.enter = true;
    g.frame();
    ASSERT_TRUE(settings.gameObject().activeSelf());
    EXPECT_EQ(g.state(), State::Before) << "Enter on a button does not also tap the field";

    // Over the panel only its own buttons take the focus.
    std::set<engine::GameObject*> panel;
    // Eight Tabs go twice round four buttons, so wrapping past the last one is covered too. The
    // set drops repeats, and its size shows that each button was reached.
    for (int i = 0; i < 8; ++i) {
        keys.pressed.next = true;
        g.frame();
        engine::GameObject* f = engine::ui::focused(screen(g));
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(inside(f, settings.gameObject())) << f->name;
        panel.insert(f);
    }
    EXPECT_EQ(panel.size(), 4u) << "two switches, the size button and the close button";

    // Starts from wherever the eight Tabs left the focus, so the test does not depend on the order
    // of the buttons.
    while (engine::ui::focused(screen(g)) != &settings.ColorBlindButton->gameObject()) {
        keys.pressed.next = true;
        g.frame();
    }
    keys.pressed.enter = true;
    g.frame();
    EXPECT_TRUE(Progress::ColorBlindSafe());
}

TEST(KeyboardPlay, EscapeClosesTheScreenOnTopAndOnlyThenQuits) {
    oxtest::Game g;
    oxtest::ScriptedKeys keys(g);
    g.startLevel();
    SettingsScreen& settings = *ui().SettingsScreen.get();
    SkinScreen& skins = *ui().SkinScreen.get();
    // The screens are opened directly, not through their buttons, and each gets a frame before
    // Escape is pressed.
    settings.Show(true);
    g.frame();
    keys.pressed.back = true;
    g.frame();
    EXPECT_FALSE(settings.gameObject().activeSelf());
    // The quit request is read after each close, so an Escape that both closed a screen and quit
    // would fail here.
    EXPECT_FALSE(g.session->engine().quitRequested());
    EXPECT_TRUE(g.logged("settings closed"));

    skins.Show(true);
    g.frame();
    keys.pressed.back = true;
    g.frame();
    EXPECT_FALSE(skins.gameObject().activeSelf());
    EXPECT_FALSE(g.session->engine().quitRequested());

    keys.pressed.back = true;
    g.frame();
    EXPECT_TRUE(g.session->engine().quitRequested()) << "nothing left to close";
}
