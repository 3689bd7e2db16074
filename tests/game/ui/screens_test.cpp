// Screens and HUD in the running game: switches, counters, power-up pads and cube labels.
#include "game/ui/screens.hpp"

#include <gtest/gtest.h>

#include "engine/physics/physics.hpp"
#include "engine/physics/physics_world.hpp"
#include "game/core/helper.hpp"
#include "game/flow/power_up_button.hpp"
#include "support/harness.hpp"
#include "support/store_probe.hpp"

using namespace Oxbrine;

namespace {

// Plays the running game and checks its screens, pad counters, pad presses and cube labels on the
// objects the game itself built. Tests change a stock, a setting or the pointer, let frames or
// seconds pass, and then read texts, sprites, alphas and active flags. A stock written to Progress
// reaches its label through a refresh and a timed text change, so the waits matter: a label read
// too early still has its old text. What must be in place when the start screen first shows is
// stored before startLevel.
UI& ui() {
    return *engine::Registry::Get<UI>();
}

// Starts play as a player does, with a press and release on the field and no pull between them.
// The level must have been started. Each half of the tap gets its own frame, since a press and
// release set within one frame would leave the pointer simply up.
void startPlaying(oxtest::Game& g) {
    g.pointer.position = g.screenOf({0.0f, 0.0f, 4.0f});
    g.pointer.held = true;
    g.frame();
    g.pointer.held = false;
    g.frame();
    ASSERT_EQ(g.state(), State::Playing);
}

}  // namespace

TEST(Counters, APowerUpPadIsHiddenUntilGrantedThenShowsItsStockAndFinallyTheTintedPicture) {
    oxtest::Game g;
    g.startLevel();
    BombButtonView* bomb = g.scene().BombButton.get();
    ASSERT_NE(bomb, nullptr);
    g.framesFor(1.0);
    EXPECT_FALSE(bomb->gameObject().activeSelf()) << "stock 0 and never granted";

    Progress::AddReward({RewardType::Bomb, 2});
    g.framesFor(1.0);  // the new text shows after the quarter-second change
    EXPECT_TRUE(bomb->gameObject().activeSelf());
    EXPECT_EQ(bomb->Amount->text, "2");

    // The stock is 0 again, as at the beginning, and only the grant in between makes the
    // difference: the pad stays, with the tinted picture in place of a "0".
    Progress::SetBombAmount(0);
    g.framesFor(1.0);
    EXPECT_TRUE(bomb->gameObject().activeSelf()) << "once granted, the pad stays";
    EXPECT_EQ(bomb->Amount->text, "<sprite=0 tint>");
}

TEST(Counters, TheNewStockTextAppearsAfterAQuarterSecond) {
    oxtest::Game g;
    g.startLevel();
    BombButtonView* bomb = g.scene().BombButton.get();
    Progress::SetBombAmount(3);
    g.framesFor(1.0);
    ASSERT_EQ(bomb->Amount->text, "3");
    // The text is swapped 0.25 s after this call: at 0.15 s the label still says "3", at 0.15 +
    // 0.2 = 0.35 s it says "2".
    bomb->Set("2");
    g.framesFor(0.15);
    EXPECT_EQ(bomb->Amount->text, "3");
    g.framesFor(0.2);
    EXPECT_EQ(bomb->Amount->text, "2");
    bomb->Set("2");  // the same text changes nothing
    g.framesFor(0.5);
    EXPECT_EQ(bomb->Amount->text, "2");
}

TEST(Counters, AStockThatEmptiesAndRefillsBeforeTheLabelChangesEndsOnTheNewStock) {
    oxtest::Game g;
    Progress::SetBombAmount(1);
    g.startLevel();
    g.framesFor(1.0);
    BombButtonView* bomb = g.scene().BombButton.get();
    ASSERT_EQ(bomb->Amount->text, "1");
    // The stock goes 1, 0, 1 within two frames, so the label still says "1" when the refill
    // arrives. If the refill were ignored because the visible text already matches, the pending
    // change to the empty picture would finish and stay.
    Progress::SetBombAmount(0);  // used
    g.frame();
    Progress::SetBombAmount(1);  // a rewarded video pays out before the label has changed
    g.frame();
    g.framesFor(1.0);
    EXPECT_EQ(bomb->Amount->text, "1");
}

TEST(Counters, SeveralRefreshRequestsInOneFrameRefreshOnce) {
    oxtest::Game g;
    Progress::SetBombAmount(3);
    g.startLevel();
    // Long enough for the label's own change to finish. A tween still running could end in the
    // measured frame and distort the count.
    g.framesFor(1.5);
    BombButtonView* bomb = g.scene().BombButton.get();
    ASSERT_EQ(bomb->Amount->text, "3");
    // A stale label makes every refresh start its text change and punch; one refresh starts one pair.
    bomb->Amount->text = "stale";
    const size_t tweensBefore = engine::tweens().count();
    // Each request is an entity of its own; get adds the component to the new entity. Three
    // requests that share one refresh add 2 tweens, while a refresh for each could add 3 * 2 = 6.
    for (int i = 0; i < 3; ++i) g.world().get<UpdateUIEvent>(g.world().create());
    g.frame();
    EXPECT_EQ(engine::tweens().count() - tweensBefore, 2u);
    EXPECT_TRUE(g.world().filter<UpdateUIEvent>().empty()) << "removed behind the counters";
}

TEST(StartScreen, ShowingItSetsTheSwitchesFromTheStoredSettingsAndStoresThemAgain) {
    oxtest::Game g;
    // Stored before startLevel, because showing the start screen is what copies the settings to
    // the switches.
    Progress::SetMusicOn(false);
    oxtest::StoreProbe store(g.dir);
    // Recording starts after the SetMusicOn above, so the single "0" found later was written by
    // showing the screen and not by the test.
    ASSERT_TRUE(store.recordWrites());
    g.startLevel();
    SwitchToggle* sound = ui().StartScreen->SoundButton.get();
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(sound->isOn());
    EXPECT_EQ(sound->Icon->sprite, sound->Disabled);
    EXPECT_TRUE(ui().StartScreen->VibrateButton->isOn());
    EXPECT_EQ(store.writes("MusicOn"), std::vector<std::string>{"0"}) << "the stored value, stored again";
    EXPECT_EQ(store.writes("VibrationOn"), std::vector<std::string>{"1"});
    EXPECT_FALSE(Progress::MusicOn());
}

TEST(StartScreen, OnAFreshInstallTheFirstShowStoresBothSwitches) {
    oxtest::Game g;
    oxtest::StoreProbe store(g.dir);
    ASSERT_TRUE(store.open());
    // The key must be missing at first; otherwise finding it later would not prove that showing
    // the screen stored it.
    ASSERT_FALSE(store.hasKey("MusicOn"));
    g.startLevel();
    ASSERT_TRUE(ui().StartScreen->gameObject().activeSelf());
    EXPECT_TRUE(store.hasKey("MusicOn"));
    EXPECT_TRUE(store.hasKey("VibrationOn"));
}

TEST(StartScreen, AClickOnASwitchThatIsOnTurnsItOffAndStoresFalse) {
    oxtest::Game g;
    g.startLevel();
    SwitchToggle* vibrate = ui().StartScreen->VibrateButton.get();
    ASSERT_TRUE(vibrate->isOn());
    // The click point comes from the switch's own rectangle in screen pixels, so the test does not
    // depend on where the layout puts it.
    const auto* rect = vibrate->gameObject().get<engine::ui::RectTransform>();
    const glm::vec2 at = rect->screenRect(g.session->engine().backend().screenSize()).center();
    g.pointer.position = at;
    // A frame with the pointer only resting there lets the event system find the switch under it
    // before the press.
    g.frame();
    EXPECT_NE(engine::ui::EventSystem::active()->hovered(), nullptr);
    g.pointer.held = true;
    g.frame();
    g.pointer.held = false;
    g.frame();
    EXPECT_FALSE(vibrate->isOn());
    EXPECT_EQ(vibrate->Icon->sprite, vibrate->Disabled);
    EXPECT_FALSE(Progress::VibrationOn());
    EXPECT_EQ(g.state(), State::Before) << "a press on the UI does not start the game";
}

TEST(ClickButton, APressOnThePadRaisesItsRequestEvenBehindAnotherHit) {
    oxtest::Game g;
    Progress::SetBombAmount(2);
    g.startLevel();
    startPlaying(g);
    g.framesFor(0.5);
    CubeView* before = g.launchCube();
    ASSERT_NE(before, nullptr);
    BombButtonView* bomb = g.scene().BombButton.get();
    ASSERT_TRUE(bomb->gameObject().activeInHierarchy());
    g.pointer.position = g.screenOf(bomb->transform().position() + glm::vec3(0, 0.3f, 0));
    // A pane of scenery halfway between the camera and the pad, so the ray meets it first.
    const engine::Ray ray = g.camera().screenPointToRay(g.pointer.position);
    const glm::vec3 padAt = bomb->transform().position() + glm::vec3(0, 0.3f, 0);
    engine::GameObject& pane = g.session->engine().objects().create("pane");
    pane.transform().localPosition = glm::mix(ray.origin, padAt, 0.5f);
    pane.add<engine::BoxCollider>().size = {3.0f, 3.0f, 0.2f};
    engine::RaycastHit hits[3];
    // Proves the setup before the press: the ray meets at least two colliders, and the first one
    // reported belongs to no pad. Code that looked at hits[0] alone would therefore miss the pad.
    const int n = engine::physics().raycastAll(ray.origin, ray.direction, 10000.0f, hits, 3);
    ASSERT_GE(n, 2);
    ASSERT_EQ(hits[0].collider->gameObject().getInParent<BombButtonView>(), nullptr)
        << "the case under test: the first reported hit is not the pad";
    g.pointer.held = true;
    g.frame();  // the press: request raised and served by the bomb power-up in the same frame
    g.pointer.held = false;
    EXPECT_TRUE(g.rt()->NeedNewTouch);
    g.frame();  // the bomb replaces the launch cube
    ASSERT_NE(g.launchCube(), nullptr);
    EXPECT_EQ(g.launchCube()->CubeType, CubeType::Bomb);
    // Exactly one bomb of the two is spent, 2 - 1 = 1, and the request is gone, so later frames
    // cannot serve it again.
    EXPECT_EQ(Progress::BombAmount(), 1);
    EXPECT_TRUE(g.world().filter<StartBombPowerUpEvent>().empty());
}

TEST(ClickButton, APressInBeforeOnAPadRaisesNothing) {
    oxtest::Game g;
    // With three ramps in stock, it is the Before state and not an empty stock that keeps the
    // press from raising a request.
    Progress::SetRampAmount(3);
    g.startLevel();
    RampButtonView* ramp = g.scene().RampButton.get();
    g.pointer.position = g.screenOf(ramp->transform().position() + glm::vec3(0, 0.3f, 0));
    g.pointer.held = true;
    g.frame();
    EXPECT_TRUE(g.world().filter<StartRampPowerUpEvent>().empty());
    // A request could also have been raised and used up within the frame, which the empty filter
    // alone would not show; the untouched stock rules that out.
    EXPECT_EQ(Progress::RampAmount(), 3);
}

TEST(CubeLabels, ACubeThatBecomes64ShowsItOnEveryFaceWithTheColourAndSizeOf64) {
    oxtest::Game g;
    g.startLevel();
    g.world().get<SpawnCubeCubeDesc>(g.world().create()).CubeDesc = {CubeType::None, 32, {0, 0.5f, 4.0f}, {}};
    g.frame();
    // Stays an entity that is not alive if no cube has the number 32, which the assert after the
    // loop catches.
    ecs::Entity cube{};
    for (ecs::Entity e : g.cubes())
        if (g.numberOf(e) == 32) cube = e;
    ASSERT_TRUE(cube.alive());
    g.world().get<Cube>(cube).Number = 64;
    // The number is plain data on the entity. The Updated component marks it as changed, and the
    // next frame carries it over to the labels, colour, size and trail of the view.
    g.world().get<Updated>(cube);
    g.frame();
    CubeView* view = g.world().get<Cube>(cube).view.get();
    // One label for each face of the cube; the count is asserted first because the loop below
    // would pass on an empty list.
    ASSERT_EQ(view->Label.size(), 6u);
    for (auto& l : view->Label) EXPECT_EQ(l->text, "64");
    EXPECT_EQ(view->Renderer->drawColor(), g.rt()->GetColor(64));
    EXPECT_EQ(view->transform().localScale, g.rt()->GetSize(64));
    EXPECT_EQ(view->Number, 64);
    // The trail takes the cube's colour but has its own alpha from the game data, so the two
    // colours are not equal as they stand.
    EXPECT_EQ(view->Trail->startColor, Helper::SetAlpha(g.rt()->GetColor(64), g.data().TrailAlpha));
}

TEST(GameScreen, ClosingAllStillFadesOutAndDeactivatesAHiddenGameScreen) {
    oxtest::Game g;
    g.startLevel();
    GameScreen* screen = ui().GameScreen.get();
    g.framesFor(1.0);  // the level start's own close has finished
    ASSERT_FALSE(screen->gameObject().activeSelf()) << "hidden before the close under test";
    ASSERT_FLOAT_EQ(screen->CanvasGroup->alpha, 0.0f);
    // A hidden screen is not skipped: its alpha jumps from 0 to 1 within this call, before any
    // frame runs, and only then fades.
    ui().CloseAll();
    EXPECT_FLOAT_EQ(screen->CanvasGroup->alpha, 1.0f) << "the fade-out starts from full";
    // After 0.25 s the alpha must lie strictly between 1 and 0; after 0.25 + 0.5 = 0.75 s the fade
    // is over and the object is switched off.
    g.framesFor(0.25);
    EXPECT_GT(screen->CanvasGroup->alpha, 0.0f) << "fading out";
    EXPECT_LT(screen->CanvasGroup->alpha, 1.0f);
    g.framesFor(0.5);
    EXPECT_FLOAT_EQ(screen->CanvasGroup->alpha, 0.0f);
    EXPECT_FALSE(screen->gameObject().activeSelf());
}

TEST(GameScreen, AShowRightAfterAHideKeepsTheScoreOnScreen) {
    oxtest::Game g;
    g.startLevel();
    GameScreen* screen = ui().GameScreen.get();
    screen->Show(true);
    g.framesFor(1.0);
    // Hiding starts a fade that ends by deactivating the screen. The show one frame later has to
    // cancel it, or the old fade would switch off the screen that was just shown. The full second
    // waited afterwards is long enough for such a leftover to finish and be noticed.
    screen->Show(false);
    g.frame();
    screen->Show(true);  // as after a win that plays on at once
    g.framesFor(1.0);
    EXPECT_TRUE(screen->gameObject().activeSelf());
    EXPECT_FLOAT_EQ(screen->CanvasGroup->alpha, 1.0f);
}
