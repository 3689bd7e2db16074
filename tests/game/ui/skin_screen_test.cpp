// The skin screen in the running game: its tiles, picking a skin, the rewarded unlock and its draw.
#include "game/ui/skin_screen.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/ui/ui.hpp"
#include "game/core/helper.hpp"
#include "game/ui/screens.hpp"
#include "monetization/ads.hpp"
#include "services/remote_settings.hpp"
#include "support/harness.hpp"

using namespace Oxbrine;

namespace {

constexpr const char* kReleaseContent = R"({"ShowReleaseContent": true})";

UI& ui() {
    return *engine::Registry::Get<UI>();
}
SkinScreen& skins() {
    return *ui().SkinScreen.get();
}

// This writes straight to the stored progress, with no draw, no selection and no reload. The tests
// call it before opening the screen, so the tiles are shown with these skins already received.
void receive(std::initializer_list<int> indices) {
    for (int i : indices) Progress::Skins().Add(i);
}

// Gives the first release-only skin, or -1 when the content has none, so callers must check the
// result before using it as an index.
int releaseOnlyIndex(oxtest::Game& g) {
    const auto& all = g.data().Skins;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].ReleaseOnly) return int(i);
    return -1;
}

// Opening asks the remote settings again; their answer arrives (and is kept in the data directory by a
// worker) a few frames later, before the test goes on and finally removes the directory.
void openAndSettle(oxtest::Game& g) {
    // The callback holds its own share of the flag, because it may still be registered when this
    // function has returned; a reference to a local would then dangle. It is registered before the
    // screen opens, since opening is what sends the request.
    auto answered = std::make_shared<bool>(false);
    services::RemoteSettings::OnUpdated([answered](bool, bool, int) { *answered = true; });
    skins().Show(true);
    for (int i = 0; i < 600 && !*answered; ++i) g.frame();
    // A failed ASSERT leaves only this helper, not the test that called it. The wait ends after at
    // most 600 frames, so a missing answer cannot hang the run.
    ASSERT_TRUE(*answered);
}

// Frames until a new game scene has run its first pipeline frame (false when none comes).
// The scene a reload replaces, by handle: a new game's RuntimeData may take the freed one's address.
struct SceneMark {
    engine::ObjectHandle scene;
};
SceneMark mark(oxtest::Game& g) {
    return {g.scene().gameObject().handle()};
}
bool reloaded(oxtest::Game& g, SceneMark old) {
    // Both halves are needed. The old scene must be gone, and a new RuntimeData must be there,
    // since callers read it straight afterwards.
    return g.rt() && !old.scene.get();
}

bool waitForReload(oxtest::Game& g, SceneMark old, double seconds = 5.0) {
    // Seconds are counted as 60 frames each, so the default of 5 allows 300 frames.
    for (int i = 0; i < int(seconds * 60); ++i) {
        g.frame();
        if (reloaded(g, old)) {
            // One more frame lets the new scene run before the caller looks at it.
            g.frame();
            return true;
        }
    }
    return false;
}

}  // namespace

TEST(SkinScreen, OpeningTwiceMakesOneTilePerSkinOnceWithLooksMarkAndLabels) {
    oxtest::Game g;
    g.startLevel();
    ASSERT_GE(g.data().Skins.size(), 6u);
    skins().Show(true);
    // This is a copy, so it still holds the tiles of the first opening when the second one is
    // compared with it.
    const std::vector<engine::Ref<SkinButton>> first = skins().Buttons();
    skins().Show(false);
    skins().Show(true);
    ASSERT_EQ(skins().Buttons().size(), g.data().Skins.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), skins().Buttons().begin())) << "the same tiles";
    for (size_t i = 0; i < first.size(); ++i) {
        SkinButton& tile = *skins().Buttons()[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(tile.Index, int(i));
        // A new profile has received skin 0 alone and wears it, so the first tile is both unlocked
        // and selected while the others are locked.
        EXPECT_EQ(tile.State, i == 0 ? ButtonState::Unlocked : ButtonState::Locked);
        EXPECT_EQ(tile.IsSelected(), i == 0);
        EXPECT_EQ(tile.UnlockedRoot.get()->activeSelf(), i == 0);
        EXPECT_EQ(tile.LockedRoot.get()->activeSelf(), i != 0);
        for (auto& icon : tile.Icon) EXPECT_EQ(icon->sprite, g.data().Skins[i].Icon);
    }
    EXPECT_EQ(skins().Amount->text, "<sprite=0>0") << "no coins stored";
    EXPECT_EQ(skins().Price->text, "<sprite=0>1000");
    EXPECT_TRUE(skins().UnlockButton->gameObject().activeSelf());
    EXPECT_TRUE(g.rt()->Preview.get()->activeSelf());
    EXPECT_EQ(g.rt()->Preview.get()->transform().position(), g.launchCube()->transform().position())
        << "the preview sits at the launch point";
}

TEST(SkinScreen, ReleaseOnlySkinsAreHiddenNeverDrawnAndDoNotKeepTheUnlockButton) {
    const struct {
        const char* name;
        const char* remote;
        bool shown;
    } cases[] = {{"absent", "", false},
                 {"false", R"({"ShowReleaseContent": false})", false},
                 {"true", kReleaseContent, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        oxtest::AdGame g({}, c.remote);
        g.start();
        const int release = releaseOnlyIndex(g);
        ASSERT_GE(release, 0);
        // Every skin but the release-only one is received.
        for (int i = 0; i < int(g.data().Skins.size()); ++i)
            if (i != release) receive({i});
        openAndSettle(g);
        SkinButton& tile = *skins().Buttons()[size_t(release)];
        EXPECT_EQ(tile.gameObject().activeSelf(), c.shown);
        // The other skins have all been received, so the release-only one is the sole skin left to
        // unlock. The button therefore depends on whether that skin is shown.
        EXPECT_EQ(skins().UnlockButton->gameObject().activeSelf(), c.shown);
        // With the skin shown there would be something to draw, so the empty grant below applies
        // to the hidden cases alone.
        if (c.shown) continue;
        // A video reward now finds nothing to draw: nothing is granted and the current skin reloads.
        const SceneMark old = mark(g);
        // The grant is started directly on the screen's object, as a video reward would do, so no
        // ad has to be loaded or played.
        engine::routines().start(skins().gameObject().handle(), skins().GrantSkin());
        ASSERT_TRUE(waitForReload(g, old));
        EXPECT_EQ(Progress::CurrentSkin(), 0);
        const auto& got = Progress::Skins().ReceivedSkins;
        EXPECT_EQ(std::count(got.begin(), got.end(), release), 0);
        // The pointer is read afresh because the reload has built a new RuntimeData. It is
        // compared by address with the entry in the skin data, so an equal copy would not pass.
        EXPECT_EQ(g.rt()->CurrentSkin, &g.data().Skins[0]);
    }
}

TEST(SkinScreen, TheGrantPunchesTheTilesInTurnUpToTheDrawnSkinThenSelectsAndLoadsIt) {
    // Skins 0 and 2 received; each seed draws one of the others. Runs go on until skin 3 was drawn.
    bool drewThree = false;
    // A draw of 3 is wanted because the received tile 2 then lies on the way, which shows that the
    // punches do not skip it. The loop stops at the first such seed and gives up after 40.
    for (uint64_t seed = 1; seed <= 40 && !drewThree; ++seed) {
        SCOPED_TRACE(seed);
        oxtest::Game g(seed);
        g.startLevel();
        receive({0, 2});
        skins().Show(true);
        const auto tiles = skins().Buttons();
        const SceneMark old = mark(g);
        engine::routines().start(skins().gameObject().handle(), skins().GrantSkin());
        EXPECT_FALSE(skins().UnlockButton->interactable) << "no second press while the grant runs";
        // Holds the frame in which each tile's scale first left 1, with -1 for a tile that has not
        // moved. Frames are counted from 1, so the two cannot be confused.
        std::vector<int> began(tiles.size(), -1);
        int grantedAt = -1;
        for (int frame = 1; !reloaded(g, old) && frame < 600; ++frame) {
            g.frame();
            for (size_t i = 0; i < tiles.size(); ++i)
                if (SkinButton* t = tiles[i].get();
                    t && began[i] < 0 && t->transform().localScale != glm::vec3(1.0f))
                    began[i] = frame;
            // The game starts in skin 0, which is already received and so cannot be drawn. The
            // first other value therefore marks the grant.
            if (grantedAt < 0 && Progress::CurrentSkin() != 0) grantedAt = frame;
        }
        ASSERT_TRUE(reloaded(g, old)) << "the grant reloads the game";
        g.frame();
        const int drawn = Progress::CurrentSkin();
        ASSERT_TRUE(drawn == 1 || drawn == 3 || drawn == 4) << drawn << ": not received, not release-only";
        drewThree = drawn == 3;
        const float duration = tiles[0]->PunchParameters.Duration;
        for (int i = 0; i <= drawn; ++i) {
            SCOPED_TRACE(i);
            ASSERT_GE(began[size_t(i)], 0) << "received tiles punch too";
            if (i > 0) {
                // The gap is counted in frames, with two to spare for rounding. A duration of 0.5
                // s means 30 frames, so gaps from 28 to 32 pass.
                EXPECT_NEAR(began[size_t(i)] - began[size_t(i - 1)], duration * 60.0f, 2.0f)
                    << "one after another, each waiting its own duration";
            }
        }
        // Tiles after the drawn one must never have moved: the run stops at the drawn skin and
        // does not go on to the end of the row.
        for (size_t i = size_t(drawn) + 1; i < tiles.size(); ++i) EXPECT_LT(began[i], 0) << "tile " << i;
        // The last punch has to run its full length first. If tile 3 began at frame 91 with a
        // duration of 0.5 s, the grant may come at 91 + 30 - 2 = 119 at the earliest.
        EXPECT_GE(grantedAt, began[size_t(drawn)] + int(duration * 60.0f) - 2)
            << "granted after the last punch";
        const auto& got = Progress::Skins().ReceivedSkins;
        // Exactly one entry: the skin was stored, and not stored twice.
        EXPECT_EQ(std::count(got.begin(), got.end(), drawn), 1);
        EXPECT_EQ(g.rt()->CurrentSkin, &g.data().Skins[size_t(drawn)]) << "reloaded in the granted skin";
    }
    EXPECT_TRUE(drewThree);
}

TEST(SkinScreen, GetFreeListsTheTilesNotReceivedInOrder) {
    // GetFree needs no scene, so bare tiles with an index are enough. The vector has its full size
    // from the start, which keeps the pointers taken below valid.
    std::vector<SkinButton> tiles(4);
    std::vector<SkinButton*> ptrs;
    for (int i = 0; i < 4; ++i) {
        tiles[size_t(i)].Index = i;
        ptrs.push_back(&tiles[size_t(i)]);
    }
    // The leftover 9 must be gone afterwards, which shows that the list is replaced and not added
    // to.
    std::vector<int> candidates{9};
    EXPECT_TRUE(SkinScreen::GetFree(ptrs, {0, 2}, candidates));
    EXPECT_EQ(candidates, (std::vector<int>{1, 3}));
    // The received skins are given out of order here, so the search may not rely on a sorted list.
    // With nothing free the result is false and the list is emptied.
    EXPECT_FALSE(SkinScreen::GetFree(ptrs, {3, 2, 1, 0}, candidates));
    EXPECT_TRUE(candidates.empty());
}

TEST(SkinScreen, TilePressesPickOnlyAnotherReceivedSkinAndReloadWithoutAnAd) {
    oxtest::AdGame g(oxtest::profileWith(1.0, 0.1));
    g.start();
    receive({2});
    g.realtime = 1000.0;  // any interstitial would be due
    ASSERT_TRUE(g.waitForInterstitial());
    ui().StartScreen->SkinButton->press();
    ASSERT_TRUE(skins().gameObject().activeSelf()) << "the start screen's button opens it";
    g.frame();
    const SceneMark old = mark(g);
    g.pressUi(skins().Buttons()[1]->gameObject());  // locked
    g.pressUi(skins().Buttons()[0]->gameObject());  // the current skin
    // A few frames pass first, so that a reload wrongly started by either press would have time to
    // show.
    g.frames(5);
    EXPECT_FALSE(reloaded(g, old)) << "neither press reloads";
    EXPECT_EQ(Progress::CurrentSkin(), 0);
    g.pressUi(skins().Buttons()[2]->gameObject());
    // The choice is stored and the tile marked before the wait for the reload, which then picks up
    // the stored skin.
    EXPECT_EQ(Progress::CurrentSkin(), 2);
    EXPECT_TRUE(skins().Buttons()[2]->IsSelected());
    ASSERT_TRUE(waitForReload(g, old));
    EXPECT_EQ(g.rt()->CurrentSkin, &g.data().Skins[2]);
    EXPECT_FALSE(skins().gameObject().activeSelf()) << "the level start closes the screen";
    // An interstitial was ready and due from the start of the test, so a count of 0 means that
    // none was asked for, not that none was available.
    EXPECT_EQ(g.asked().interstitialShows, 0) << "a skin change shows no ad";
}

TEST(SkinScreen, BackClosesTheScreenAndHidesThePreviewAndPlayGoesOn) {
    oxtest::Game g;
    g.startLevel();
    // A press and release on the field starts the game, so that the skin screen is opened in the
    // middle of play.
    g.pointer.position = g.screenOf({0.0f, 0.0f, 4.0f});
    g.pointer.held = true;
    g.frame();
    g.pointer.held = false;
    g.frames(30);
    ASSERT_EQ(g.state(), State::Playing);
    g.pressUi(ui().GameScreen->SkinButton->gameObject());
    ASSERT_TRUE(skins().gameObject().activeSelf()) << "the game screen's button opens it";
    EXPECT_EQ(g.state(), State::Playing);
    g.pressUi(skins().BackButton->gameObject());
    EXPECT_FALSE(skins().gameObject().activeSelf());
    EXPECT_FALSE(g.rt()->Preview.get()->activeSelf());
    // The next drag shoots.
    CubeView* launch = g.launchCube();
    ASSERT_NE(launch, nullptr);
    g.framesFor(0.5);
    const glm::vec2 at = g.screenOf(launch->transform().position());
    g.pointer.position = at;
    g.pointer.held = true;
    g.frame();
    // The drag covers 120 pixels in six steps of 20 with a frame after each, so the game sees a
    // moving pointer and not a single jump.
    for (int i = 1; i <= 6; ++i) {
        g.pointer.position = at + glm::vec2(0.0f, 20.0f * float(i));
        g.frame();
    }
    g.pointer.held = false;
    g.framesFor(0.5);
    // The old cube serves only as an address here and is not read: a different cube at the launch
    // point means that the first one has left.
    EXPECT_NE(g.launchCube(), launch) << "the cube was shot";
}

TEST(SkinScreen, TheUnlockVideoGrantsADrawnSkin) {
    oxtest::AdGame g;
    g.start();
    ASSERT_TRUE(g.waitForRewarded());
    skins().Show(true);
    g.frame();
    const SceneMark old = mark(g);
    g.pressUi(skins().UnlockButton->gameObject());
    EXPECT_EQ(g.reports("RV Show UnlockSkin"), 1);
    // The reward comes after the video, so the wait is the video's length plus the usual five
    // seconds for the punches and the reload.
    ASSERT_TRUE(waitForReload(g, old, services::AdNetwork::Profile().rewarded.showDuration + 5.0));
    EXPECT_NE(Progress::CurrentSkin(), 0);
    // Two entries are the skin 0 of a new profile and the one just drawn.
    EXPECT_EQ(Progress::Skins().ReceivedSkins.size(), 2u);
    EXPECT_FALSE(g.data().Skins[size_t(Progress::CurrentSkin())].ReleaseOnly);
}

TEST(SkinScreen, TheCoinCountKeepsClearOfTheScore) {
    oxtest::Game g;
    g.startLevel();
    skins().Show(true);
    engine::GameObject& score = ui().GameScreen->CurrentScore->gameObject();
    engine::GameObject& coins = skins().Amount->gameObject();
    // The rectangles are worked out for each given size without resizing anything. Two of the
    // sizes share the 9:16 shape, and 360 by 1000 is the narrow one.
    for (glm::vec2 screen : {glm::vec2(540, 960), glm::vec2(360, 1000), glm::vec2(1080, 1920)}) {
        SCOPED_TRACE(screen.x);
        engine::ui::Rect a = engine::ui::screenRectOf(score, screen);
        // When the score has a panel, that larger rectangle is used, so the coins must stay clear
        // of the panel's edge and not just of the digits.
        if (auto* panel = score.parent()->findChild("ScorePanel"))
            a = engine::ui::screenRectOf(*panel, screen);
        const engine::ui::Rect b = engine::ui::screenRectOf(coins, screen);
        // The rectangles overlap when they do so on both axes. The comparisons are strict, so two
        // that merely touch, one ending at x = 100 where the other begins, do not count.
        const bool overlap = a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
        EXPECT_FALSE(overlap);
        EXPECT_GE(b.min.x, 0.0f);
        EXPECT_LE(b.max.x, screen.x);
    }
}
