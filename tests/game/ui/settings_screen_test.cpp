// The settings panel and what each accessibility setting does in the running game.
#include "game/ui/settings_screen.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/accessibility.hpp"
#include "game/core/components.hpp"
#include "game/merging/merge_effect.hpp"
#include "game/ui/accessibility.hpp"
#include "support/harness.hpp"

using namespace Oxbrine;

namespace {

UI& ui() {
    // The UI is looked up in the registry on each call, so the tests hold no pointer that a new
    // session could leave behind.
    return *engine::Registry::Get<UI>();
}

// A click at the centre of a UI object through the scripted pointer.
void click(oxtest::Game& g, const engine::GameObject& o) {
    const glm::vec2 screen = g.session->engine().backend().screenSize();
    g.pointer.position = engine::ui::screenRectOf(o, screen).center();
    // Press and release need a frame each: the first shows the UI a held pointer, the second a
    // released one. Setting both before a single frame would leave only the released state to be
    // seen. The position is worked out from the current screen size, so a button that has been
    // scaled is still hit at its centre.
    g.pointer.held = true;
    g.frame();
    g.pointer.held = false;
    g.frame();
}

engine::GameObject& settingsButton() {
    // Only direct children of the start screen are searched, and the component decides, not the
    // object's name. A button moved deeper into the tree would end in the exception below.
    for (auto* child : ui().StartScreen->gameObject().children())
        if (child->get<SettingsButton>()) return *child;
    throw std::runtime_error("no settings button on the start screen");
}

// Colour vision deficiencies at full severity (Machado, Oliveira and Fernandes 2009), on linear RGB.
using Mat = std::array<std::array<float, 3>, 3>;
constexpr Mat Normal{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
// Each row gives one output channel as weights of the input red, green and blue. The rows sum to
// about 1 (0.152286 + 1.052583 - 0.204868), so white and greys pass through nearly unchanged.
constexpr Mat Protanopia{{{0.152286f, 1.052583f, -0.204868f},
                          {0.114503f, 0.786281f, 0.099216f},
                          {-0.003882f, -0.048116f, 1.051998f}}};
constexpr Mat Deuteranopia{{{0.367322f, 0.860646f, -0.227968f},
                            {0.280085f, 0.672501f, 0.047413f},
                            {-0.011820f, 0.042940f, 0.968881f}}};
constexpr Mat Tritanopia{{{1.255528f, -0.076749f, -0.178779f},
                          {-0.078411f, 0.930809f, 0.147602f},
                          {0.004733f, 0.691367f, 0.308900f}}};

// CIE L*a*b* (D65) of an sRGB colour as seen through the deficiency.
glm::vec3 labSeen(const glm::vec4& srgb, const Mat& m) {
    // The matrices work on linear light, so the sRGB curve has to be undone first. An encoded 0.5
    // becomes about 0.214; below 0.04045 the curve is a straight line.
    auto lin = [](float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
    const glm::vec3 l{lin(srgb.r), lin(srgb.g), lin(srgb.b)};
    glm::vec3 s;
    // The weights can push a channel out of range: pure green under protanopia gives about 1.05 in
    // red and -0.05 in blue. The clamp brings these to 1 and 0, as a display would have to show
    // them.
    for (int i = 0; i < 3; ++i)
        s[i] = std::clamp(m[size_t(i)][0] * l.x + m[size_t(i)][1] * l.y + m[size_t(i)][2] * l.z, 0.0f, 1.0f);
    // Dividing by the D65 white point makes white come out as x = y = z = 1. The weights of y
    // already sum to 1 and need no divisor.
    const float x = (0.4124f * s.x + 0.3576f * s.y + 0.1805f * s.z) / 0.95047f;
    const float y = 0.2126f * s.x + 0.7152f * s.y + 0.0722f * s.z;
    const float z = (0.0193f * s.x + 0.1192f * s.y + 0.9505f * s.z) / 1.08883f;
    // Near black the cube root becomes too steep, so Lab uses a line there. Both pieces give about
    // 0.207 at 0.008856, so there is no jump.
    auto f = [](float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f; };
    // White has f = 1 three times, which gives lightness 116 - 16 = 100 and zero for both colour
    // axes.
    return {116.0f * f(y) - 16.0f, 500.0f * (f(x) - f(y)), 200.0f * (f(y) - f(z))};
}

}  // namespace

TEST(SafePalette, EveryTwoColoursStayApartInNormalVisionAndUnderEachColourBlindness) {
    // A CIE76 difference of 20 is plainly two colours at a glance.
    constexpr float MinDifference = 20.0f;
    // Normal vision goes through the same calculation with the identity matrix, so the four cases
    // share one threshold.
    const std::pair<const char*, Mat> visions[] = {{"normal", Normal},
                                                   {"protanopia", Protanopia},
                                                   {"deuteranopia", Deuteranopia},
                                                   {"tritanopia", Tritanopia}};
    for (const auto& [name, m] : visions) {
        SCOPED_TRACE(name);
        // Starting b at a + 1 visits each pair once and leaves out a colour against itself, whose
        // distance of 0 would fail. Index 0 stands for the number 2, index 1 for 4 and so on,
        // hence 2 << a in the message.
        for (size_t a = 0; a < SafePalette.size(); ++a)
            for (size_t b = a + 1; b < SafePalette.size(); ++b)
                EXPECT_GE(glm::distance(labSeen(SafePalette[a], m), labSeen(SafePalette[b], m)),
                          MinDifference)
                    << "the colours of " << (2 << a) << " and " << (2 << b);
    }
}

TEST(SafePalette, EveryNumberIsReadableOnItsCubeInEveryVision) {
    // WCAG's 4.5:1 for normal text; luminance contrast survives colour blindness.
    for (int32_t n = 2; n <= (1 << 20); n *= 2) {
        // The ink is chosen from the cube's own colour, as on the field. Doubling from 2 up to 1
        // << 20 checks twenty numbers, the last being 1048576.
        const glm::vec4 cube = SafeColor(n);
        EXPECT_GE(ContrastRatio(LabelInk(cube), cube), 4.5f) << n;
    }
}

TEST(Settings, TheRoundButtonOpensThePanelWhoseColourSwitchRecoloursTheFieldAndIsStored) {
    oxtest::Game g;
    g.startLevel();
    SettingsScreen& settings = *ui().SettingsScreen.get();
    ASSERT_FALSE(settings.gameObject().activeSelf());
    click(g, settingsButton());
    ASSERT_TRUE(settings.gameObject().activeSelf());
    EXPECT_TRUE(g.logged("settings opened"));
    EXPECT_EQ(g.state(), State::Before) << "a click on the button does not start the game";
    EXPECT_FALSE(settings.ColorBlindButton->isOn());

    click(g, settings.ColorBlindButton->gameObject());
    EXPECT_TRUE(Progress::ColorBlindSafe());
    g.frame();
    // Without a cube the loop below would pass having checked nothing.
    ASSERT_FALSE(g.cubes().empty());
    for (ecs::Entity e : g.cubes()) {
        const Cube& cube = g.world().get<Cube>(e);
        CubeView* view = cube.view.get();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->Renderer->drawColor(), SafeColor(cube.Number)) << cube.Number;
        // A cube carries several labels, and each must take the ink that belongs to the new
        // colour; one left in the old ink could be unreadable.
        for (auto& label : view->Label)
            EXPECT_EQ(label->color, LabelInk(SafeColor(cube.Number))) << cube.Number;
    }

    click(g, settings.CloseButton->gameObject());
    EXPECT_FALSE(settings.gameObject().activeSelf());
    EXPECT_TRUE(g.logged("settings closed"));
    EXPECT_EQ(g.state(), State::Before);

    // A new game keeps the setting.
    const std::string dir = g.dir;
    // The data directory changes hands here: the first game gives up its ownership and ends its
    // session before the second one starts on the same directory. The stored setting can then
    // reach the new game only through that directory.
    g.ownsDir = false;
    g.session.reset();
    oxtest::Game again(1, dir);
    again.ownsDir = true;
    again.startLevel();
    again.frames(2);
    ASSERT_FALSE(again.cubes().empty()) << ToString(again.state());
    ecs::Entity e = again.cubes().front();
    EXPECT_EQ(again.world().get<Cube>(e).view->Renderer->drawColor(), SafeColor(again.numberOf(e)));
}

TEST(Settings, ReducedMotionStopsTheShakeAndTheSparksAndShortensTheFades) {
    // The full motion run is the control. It shows that the effects do appear in this setup,
    // without which their absence under reduced motion would prove nothing.
    for (bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
        oxtest::Game g;
        g.startLevel();
        SettingsScreen& settings = *ui().SettingsScreen.get();
        settings.Show(true);
        g.frame();
        // A real click is used, so the setting has to travel from the button to the stored
        // progress and on to the engine's own flag, which are both checked below.
        if (reduced) click(g, settings.ReducedMotionButton->gameObject());
        EXPECT_EQ(Progress::ReducedMotion(), reduced);
        EXPECT_EQ(engine::accessibility().reducedMotion, reduced);
        settings.Show(false);

        ecs::World& w = g.world();
        // The effect is requested directly by putting the component on a new entity, so no two
        // cubes have to be brought together. The frames after it let the request be carried out.
        w.get<SpawnMergeEffect>(w.create()) = SpawnMergeEffect{8, {0.0f, 1.0f, 4.0f}};
        g.frames(2);
        int shakes = 0, sparks = 0;
        // Shakes and particles are summed over all components in the engine, so the result does
        // not depend on which object plays the effect. The cast gives null for components of other
        // types.
        g.session->engine().objects().forEachComponent([&](engine::Component& c) {
            if (auto* ps = dynamic_cast<engine::ParticleSystem*>(&c)) sparks += ps->particleCount();
            if (auto* l = dynamic_cast<engine::CameraShakeListener*>(&c)) shakes += l->activeImpulses();
        });
        // Comparing two truth values covers both modes in one line: full motion needs a count
        // above zero, reduced motion needs exactly none.
        EXPECT_EQ(shakes > 0, !reduced) << "camera shake";
        EXPECT_EQ(sparks > 0, !reduced) << "the merge burst";

        GameScreen& game = *ui().GameScreen.get();
        game.Show(true);
        // Half the normal fade time separates the modes: a full fade is still below alpha 1 at
        // this point, a shortened one has arrived.
        g.framesFor(g.data().FadeTime * 0.5);
        EXPECT_EQ(game.CanvasGroup->alpha >= 1.0f, reduced) << "the fade in is over by half its length";
    }
}

TEST(Settings, TheSizeButtonStepsThroughTheUiScalesAndEveryButtonGrowsWithIt) {
    oxtest::Game g;
    g.startLevel();
    SettingsScreen& settings = *ui().SettingsScreen.get();
    settings.Show(true);
    g.frame();
    const glm::vec2 screen = g.session->engine().backend().screenSize();
    engine::GameObject& gear = settingsButton();
    // The width is measured on the start screen's button, not on one in the panel, so the scale
    // has to reach beyond the settings screen.
    const float base = engine::ui::screenRectOf(gear, screen).size().x;
    EXPECT_EQ(settings.UiScaleLabel->text, "100%");
    // The steps begin at 100 and wrap round: 110, then 90, then 100 again. Each width is compared
    // with the first one and not with the step before, so a scale applied on top of the last would
    // fail: 90% after 110% would give 99% of the base.
    for (int expected : {110, 90, 100}) {
        click(g, settings.UiScaleButton->gameObject());
        EXPECT_EQ(Progress::UiScale(), expected);
        EXPECT_EQ(settings.UiScaleLabel->text, std::to_string(expected) + "%");
        EXPECT_NEAR(engine::ui::screenRectOf(gear, screen).size().x, base * float(expected) / 100.0f, 0.01f);
    }
}
