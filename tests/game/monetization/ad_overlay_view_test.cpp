// The ads as the player sees them, headless: the full-screen pages follow the open ad, their texts and
// bar follow its time, their buttons close it, the banner's picture follows the banner, and no button
// of the game is clicked under an open ad.
#include "game/monetization/ad_overlay_view.hpp"

#include <gtest/gtest.h>

#include "engine/ui/ui.hpp"
#include "game/core/helper.hpp"
#include "game/ui/screens.hpp"
#include "monetization/ads.hpp"

using namespace Oxbrine;
using services::AdKind;
using services::AdNetwork;

namespace {

// The result is dereferenced without a check, so the overlay must already exist; the tests call
// this after g.start().
AdOverlayView& overlay(oxtest::AdGame& g) {
    return *g.ads().gameObject().getInChildren<AdOverlayView>();
}
UI& ui() {
    return *engine::Registry::Get<UI>();
}
// A component whose own object is active still counts as hidden when a parent is inactive. Null
// gives false.
bool shown(const engine::Component* c) {
    return c && c->gameObject().activeInHierarchy();
}

// Presses for one frame and releases in the next, at the centre of the component's current
// rectangle. It does not ask whether the component is visible or covered, which lets a test press
// a game button lying under an ad.
void pressOn(oxtest::AdGame& g, const engine::Component& c) {
    g.pointer.position =
        engine::ui::screenRectOf(c.gameObject(), g.session->engine().backend().screenSize()).center();
    g.pointer.held = true;
    g.frame();
    g.pointer.held = false;
    g.frame();
}

// The interstitial can be closed from 3 s and ends by itself at 8 s, the rewarded video from 1 s
// and at 10 s. The gaps leave room to tell a close by button from an ad that ran out.
services::AdProfile timedShows() {
    services::AdProfile p = oxtest::profileWith(1.0, 0.5);
    p.interstitial.showDuration = 8.0;
    p.interstitial.closeAfter = 3.0;
    p.rewarded.showDuration = 10.0;
    p.rewarded.closeAfter = 1.0;
    return p;
}

// A failed ASSERT here returns from this helper alone; the calling test goes on. The frame after
// ShowInterstitial lets the overlay pick up the open ad before a test reads it.
void openInterstitial(oxtest::AdGame& g) {
    ASSERT_TRUE(g.waitForInterstitial());
    g.realtime = 100.0;
    g.ads().ShowInterstitial();
    g.frame();
    ASSERT_EQ(AdNetwork::Current().kind, AdKind::Interstitial);
}

}  // namespace

TEST(AdOverlay, TheInterstitialCountsDownThenItsCloseEndsIt) {
    oxtest::AdGame g(timedShows());
    g.start();
    EXPECT_FALSE(shown(overlay(g).Interstitial.get()));
    openInterstitial(g);
    AdOverlayView& view = overlay(g);
    EXPECT_TRUE(shown(view.Interstitial.get()));
    EXPECT_FALSE(shown(view.Rewarded.get()));
    EXPECT_EQ(view.Countdown->text, "3");
    // About 1.8 s are left, and the text says 2: the remaining time is not cut down to whole
    // seconds.
    g.framesFor(1.2);
    EXPECT_EQ(view.Countdown->text, "2");
    EXPECT_FALSE(shown(view.CloseInterstitial.get()));
    pressOn(g, *view.Countdown);
    g.frame();
    EXPECT_EQ(AdNetwork::Current().kind, AdKind::Interstitial) << "no close before the countdown ends";

    // Together with the waits above, a little over 3.2 s have passed: beyond closeAfter at 3 s,
    // yet far from the end at 8 s. The ad that is gone after the press below was therefore ended
    // by the button.
    g.framesFor(2.0);
    ASSERT_TRUE(shown(view.CloseInterstitial.get()));
    EXPECT_FALSE(shown(view.Countdown.get()));
    pressOn(g, *view.CloseInterstitial);
    g.frames(2);
    EXPECT_EQ(AdNetwork::Current().kind, AdKind::None);
    EXPECT_FALSE(shown(view.Interstitial.get()));
    EXPECT_EQ(g.reports("Interstitial Show"), 1);
}

TEST(AdOverlay, TheCountdownRunsToTheCloseOrToTheAdsEndWhicheverComesFirst) {
    // The countdown starts from the smaller of the two times. With 3 and 8 it starts at 3 and the
    // close appears; with 20 and 4 it starts at 4 and the ad ends before a close is due.
    const struct {
        double closeAfter, duration;
        const char* first;
        bool closable;  // at the end of the countdown: the close shows, or the ad is gone
    } cases[] = {{3.0, 8.0, "3", true}, {20.0, 4.0, "4", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        services::AdProfile p = timedShows();
        p.interstitial.closeAfter = c.closeAfter;
        p.interstitial.showDuration = c.duration;
        oxtest::AdGame g(p);
        g.start();
        openInterstitial(g);
        AdOverlayView& view = overlay(g);
        EXPECT_EQ(view.Countdown->text, c.first);
        // Waits 3.2 s in the first case and 4.2 s in the second, just past the point where the
        // countdown runs out.
        g.framesFor(std::min(c.closeAfter, c.duration) + 0.2);
        EXPECT_EQ(shown(view.CloseInterstitial.get()), c.closable);
        EXPECT_EQ(AdNetwork::Current().kind == AdKind::Interstitial, c.closable);
    }
}

TEST(AdOverlay, TheRewardedVideosBarAndTextFollowItsTimeAndItsCloseForfeitsTheReward) {
    const struct {
        const char* name;
        bool closeEarly;
        int award;
    } cases[] = {{"sat out", false, 1}, {"closed early", true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        oxtest::AdGame g(timedShows());
        g.start();
        ASSERT_TRUE(g.waitForRewarded());
        // Starts at -1 so that a sequence that emitted nothing can be told from one that emitted
        // false (0) or true (1).
        int got = -1;
        auto sub = g.ads().ShowRewarded("OnMerge").subscribe([&](bool v) { got = v; });
        g.frame();
        AdOverlayView& view = overlay(g);
        ASSERT_TRUE(shown(view.Rewarded.get()));
        EXPECT_FALSE(shown(view.CloseRewarded.get())) << "its close waits for closeAfter";
        EXPECT_EQ(view.RewardIn->text, "Reward in 10 s");
        g.framesFor(5.0);
        // Half of the 10 s show has passed, so the fill's right anchor is near 0.5. The tolerance
        // of 0.03 equals 0.3 s of the show, which absorbs the extra frames.
        EXPECT_NEAR(view.ProgressFill->anchorMax.x, 0.5f, 0.03f);
        EXPECT_EQ(view.RewardIn->text, "Reward in 5 s");
        ASSERT_TRUE(shown(view.CloseRewarded.get()));
        if (c.closeEarly) pressOn(g, *view.CloseRewarded);
        // Brings the total to about 10.5 s, past the show's full 10 s. The video sat out reaches
        // its end, and the one closed early gets the same time in which a late reward would be
        // noticed.
        g.framesFor(5.5);
        EXPECT_EQ(AdNetwork::Current().kind, AdKind::None);
        EXPECT_FALSE(shown(view.Rewarded.get()));
        EXPECT_EQ(g.reports("RV AwardReceived OnMerge"), c.award);
        EXPECT_EQ(got, c.closeEarly ? -1 : 1) << "closed early, the sequence stays silent";
    }
}

TEST(AdOverlay, UnderAnOpenAdNoButtonOfTheGameIsClicked) {
    const struct {
        const char* name;
        bool lose;
    } cases[] = {{"the start screen's vibration switch", false}, {"the lose screen's next level", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        oxtest::AdGame g(timedShows());
        g.start();
        // The lose screen has to be up, with its button shown, before the ad opens; otherwise the
        // press would miss for want of a button and prove nothing about the ad.
        if (c.lose) {
            oxtest::startPlaying(g);
            Helper::ChangeState(g.world(), State::Lose);
            g.framesFor(1.0);
            ASSERT_TRUE(shown(ui().LoseScreen->NextLevel.get()));
        }
        openInterstitial(g);
        // The two buttons are reached as a common base reference, since both branches of the
        // conditional need one type.
        const engine::Component& button =
            c.lose ? static_cast<const engine::Component&>(*ui().LoseScreen->NextLevel)
                   : *ui().StartScreen->VibrateButton;
        const int level = Progress::CurrentLevel();
        pressOn(g, button);
        g.frames(3);
        // One set of checks serves both cases: a click on the switch would turn vibration off,
        // while a click on next level would show in the state, the level or a second interstitial.
        // The single show counted is the one openInterstitial made.
        EXPECT_TRUE(Progress::VibrationOn());
        EXPECT_EQ(g.state(), c.lose ? State::Lose : State::Before);
        EXPECT_EQ(Progress::CurrentLevel(), level);
        EXPECT_EQ(g.asked().interstitialShows, 1) << "the next-level button asked for no ad";
    }
}

TEST(AdOverlay, TheBannersPictureFollowsTheBannerAndLeavesTheSafeAreaFree) {
    oxtest::AdGame g;
    g.backend().setDisplay(320.0f, {0.0f, 24.0f, 540.0f, 936.0f});
    g.start();
    engine::ui::RectTransform* panel = g.ads().BannerBack.get();
    // Waits for the banner to load, at most 300 frames, so a banner that never appears fails the
    // checks below instead of hanging the test.
    for (int i = 0; i < 300 && !panel->gameObject().activeSelf(); ++i) g.frame();
    g.frame();
    // 100 for the banner itself (50 density-independent pixels at 320 dpi) plus the 24 of the safe
    // area's inset.
    ASSERT_FLOAT_EQ(panel->size.y, 124.0f);
    engine::ui::RectTransform* picture = overlay(g).Banner.get();
    ASSERT_TRUE(shown(picture));
    const glm::vec2 screen = g.session->engine().backend().screenSize();
    const engine::ui::Rect back = panel->screenRect(screen), ad = picture->screenRect(screen);
    // Screen y grows downwards here: the picture shares the panel's top edge and stops 24 short of
    // its bottom edge, so it fills 100 of the 124.
    EXPECT_FLOAT_EQ(ad.min.y, back.min.y);
    EXPECT_FLOAT_EQ(ad.max.y, back.max.y - 24.0f) << "the inset under it stays the panel's";
    EXPECT_FLOAT_EQ(ad.size().x, back.size().x);

    g.ads().HideBanner();
    g.frame();
    EXPECT_FALSE(shown(picture));
}
