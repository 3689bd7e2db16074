// The level reward screen after a win: what it shows, the two rewards, its fades and when play resumes.
#include "game/ui/unlock_screen.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/core/helper.hpp"
#include "game/ui/screens.hpp"
#include "monetization/ads.hpp"
#include "support/harness.hpp"

using namespace Oxbrine;

namespace {

UnlockScreen& screen() {
    return *engine::Registry::Get<UI>()->UnlockScreen.get();
}

// Only the two rewards vary between tests. The number and icon are fixed, and ShowScreen is set
// because a win does not open the screen for every level.
UnlockInfo rewards(RewardInfo plain, RewardInfo video) {
    UnlockInfo info;
    info.Number = 256;
    info.IconNumber = 2;
    info.RewardInfo = plain;
    info.RvRewardInfo = video;
    info.ShowScreen = true;
    return info;
}

// A level won whose definition shows the screen with these rewards.
void win(oxtest::Game& g, const UnlockInfo& info) {
    // A press and release starts the game, so the win is asked for from Playing, as after a real
    // level.
    g.pointer.position = g.screenOf({0.0f, 0.0f, 4.0f});
    g.pointer.held = true;
    g.frame();
    g.pointer.held = false;
    g.frames(2);
    ASSERT_EQ(g.state(), State::Playing);
    // The rewards are put in place before the win is requested, because the screen is opened with
    // them once the state changes. The frame after the request lets it take effect.
    g.rt()->UnlockInfo = info;
    Helper::ChangeState(g.world(), State::Win);
    g.frame();
    ASSERT_EQ(g.state(), State::Win);
    ASSERT_TRUE(screen().gameObject().activeSelf());
}

}  // namespace

TEST(UnlockScreen, AWinAtADesignedLevelShowsTheNumberIconAndBothRewards) {
    oxtest::Game g;
    g.startLevel();
    const auto& unlocks = g.data().Unlocks;
    const UnlockInfo& first =
        *std::find_if(unlocks.begin(), unlocks.end(), [](auto& u) { return u.ShowScreen; });
    int shown = 0;
    // Each true counts as 1, so the sum is the number of levels that show the screen.
    for (const UnlockInfo& u : g.data().Unlocks) shown += u.ShowScreen;
    EXPECT_GT(shown, 1);
    EXPECT_LT(shown, int(g.data().Unlocks.size())) << "not after every level";
    win(g, first);
    const auto& icons = g.rt()->CurrentSkin->UnlockSkinIcons;
    // The icon number may exceed the number of icons a skin has, so it wraps round by the
    // remainder.
    EXPECT_EQ(screen().Icon->sprite, icons[size_t(first.IconNumber) % icons.size()]);
    EXPECT_EQ(screen().NumberLabel->text, std::to_string(first.Number));
    EXPECT_EQ(screen().RewardIcon->sprite, StaticDataHelper::ToSprite(first.RewardInfo.Type));
    EXPECT_EQ(screen().RewardText->text, "x" + std::to_string(first.RewardInfo.Amount));
    EXPECT_EQ(screen().RvRewardIcon->sprite, StaticDataHelper::ToSprite(first.RvRewardInfo.Type));
    EXPECT_EQ(screen().RvRewardText->text, "x" + std::to_string(first.RvRewardInfo.Amount));
    EXPECT_FALSE(screen().RvRewardIcon->sprite.empty());
}

TEST(UnlockScreen, IconNumberSevenWithThreeIconsShowsTheSecondIcon) {
    oxtest::Game g;
    g.startLevel();
    // The skin is copied before its icons are replaced, which leaves the game's own skin data as
    // it was.
    SkinInfo three = *g.rt()->CurrentSkin;
    three.UnlockSkinIcons = {"star", "crown", "gem"};
    g.rt()->CurrentSkin = &three;
    UnlockInfo info = rewards({RewardType::Bomb, 1}, {RewardType::Bomb, 3});
    info.IconNumber = 7;
    screen().Show(info);
    // 7 % 3 = 1, and counting from 0 that is the second icon.
    EXPECT_EQ(screen().Icon->sprite, "crown");
}

TEST(UnlockScreen, TheScreenFadesInAndHoldsTheDeclineButtonBackForTwoSeconds) {
    oxtest::Game g;
    g.startLevel();
    win(g, rewards({RewardType::Bomb, 1}, {RewardType::Bomb, 3}));
    // Only the frame of the win has passed, so the fade has barely begun.
    EXPECT_LT(screen().CanvasGroup->alpha, 0.2f);
    EXPECT_TRUE(screen().RewardButton->gameObject().activeSelf()) << "the reward button at once";
    EXPECT_FALSE(screen().NoThanksButton->gameObject().activeSelf());
    g.framesFor(g.data().FadeTime + 0.1);
    EXPECT_FLOAT_EQ(screen().CanvasGroup->alpha, 1.0f);
    // Together with the wait above this comes to 1.9 s whatever the fade time is, just short of
    // the two seconds. The next 0.3 s leads to 2.2 s, just past them.
    g.framesFor(1.8 - g.data().FadeTime);
    EXPECT_FALSE(screen().NoThanksButton->gameObject().activeSelf());
    g.framesFor(0.3);
    EXPECT_TRUE(screen().NoThanksButton->gameObject().activeSelf());
}

TEST(UnlockScreen, OnlyTheChosenRewardIsAddedAndPlayResumesOnlyAfterTheFade) {
    const struct {
        const char* name;
        bool video;
        RewardInfo plain, rv;
        int bombs, ramps;
    } cases[] = {
        {"decline", false, {RewardType::Bomb, 1}, {RewardType::Ramp, 5}, 1, 0},
        {"video", true, {RewardType::Bomb, 1}, {RewardType::Ramp, 5}, 0, 5},
        {"decline a None reward", false, {RewardType::None, 4}, {RewardType::Bomb, 3}, 0, 0},
        {"video of a None reward", true, {RewardType::Ramp, 2}, {RewardType::None, 4}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        oxtest::AdGame g;
        g.start();
        // The video is made ready in the decline cases as well, so that not showing it is the
        // player's choice and not a lack of ads.
        ASSERT_TRUE(g.waitForRewarded());
        win(g, rewards(c.plain, c.rv));
        // The decline button appears after two seconds, so a shorter wait would leave nothing to
        // press.
        g.framesFor(2.2);
        if (c.video) {
            g.pressUi(screen().RewardButton->gameObject());
            EXPECT_EQ(g.reports("RV Show UnlockScreen"), 1);
            EXPECT_TRUE(screen().gameObject().activeSelf()) << "the screen waits for the video";
            // Runs until the alpha first drops below 1, which is the start of the fade out, and
            // gives up after 1800 frames, or thirty seconds.
            for (int i = 0; i < 60 * 30 && screen().CanvasGroup->alpha >= 1.0f; ++i) g.frame();
        } else {
            g.pressUi(screen().NoThanksButton->gameObject());
        }
        // The reward must already be stored while the screen is still fading. A reward of type
        // None adds nothing, whatever its amount.
        EXPECT_EQ(Progress::BombAmount(), c.bombs);
        EXPECT_EQ(Progress::RampAmount(), c.ramps);
        // Still fading out: a second press adds nothing more.
        screen().OnNoThanksButtonClicked();
        // The handlers are called directly, past any check the buttons make, so the screen itself
        // has to refuse a second choice.
        screen().OnRewardClicked();
        EXPECT_EQ(g.state(), State::Win);
        // This wait and the next one enclose the end of the fade, from 0.15 s before it to 0.1 s
        // after it. Play must resume between the two.
        g.framesFor(g.data().FadeTime - 0.15);
        EXPECT_EQ(g.state(), State::Win) << "not before the fade has finished";
        g.framesFor(0.25);
        EXPECT_EQ(g.state(), State::Playing);
        EXPECT_FALSE(screen().gameObject().activeSelf());
        g.framesFor(2.0);
        // The amounts are read again two seconds later, so a reward paid late or twice would show.
        EXPECT_EQ(Progress::BombAmount(), c.bombs);
        EXPECT_EQ(Progress::RampAmount(), c.ramps);
        EXPECT_EQ(g.asked().rewardedShows, c.video ? 1 : 0);
    }
}

TEST(UnlockScreen, AVideoThatPaysNothingLeavesTheScreenWithBothChoices) {
    services::AdProfile p;
    // The video is shown but ends without a reward, as when the player leaves it early.
    p.rewardedCompletes = false;
    oxtest::AdGame g(p);
    g.start();
    ASSERT_TRUE(g.waitForRewarded());
    win(g, rewards({RewardType::Bomb, 1}, {RewardType::Bomb, 3}));
    g.framesFor(2.2);
    g.pressUi(screen().RewardButton->gameObject());
    g.framesFor(p.rewarded.showDuration + 1.0);
    EXPECT_TRUE(screen().gameObject().activeSelf());
    EXPECT_EQ(g.state(), State::Win);
    EXPECT_EQ(Progress::BombAmount(), 0);
    // The decline button has to work after the unpaid video, which shows that the failed attempt
    // did not use up the one choice the screen allows.
    g.pressUi(screen().NoThanksButton->gameObject());
    EXPECT_EQ(Progress::BombAmount(), 1);
}

TEST(UnlockScreen, HidingAHiddenScreenAsksForNoState) {
    oxtest::Game g;
    g.startLevel();
    g.frames(3);
    ASSERT_FALSE(screen().gameObject().activeSelf());
    // Starting the level may log state changes of its own, so only lines added after this point
    // are searched.
    const size_t before = g.logs.size();
    screen().Show(false);
    g.framesFor(1.0);
    for (size_t i = before; i < g.logs.size(); ++i)
        EXPECT_EQ(g.logs[i].find("state"), std::string::npos) << g.logs[i];
    EXPECT_EQ(g.state(), State::Before);
}

TEST(UnlockScreen, ARunLostWhileTheScreenIsOpenIsNotResumed) {
    oxtest::Game g;
    g.startLevel();
    win(g, rewards({RewardType::Bomb, 1}, {RewardType::Bomb, 3}));
    // The loss arrives while the screen is still open, so the choice made later comes in a state
    // that must not be left for Playing.
    Helper::ChangeState(g.world(), State::Lose);
    g.frame();
    ASSERT_EQ(g.state(), State::Lose);
    g.framesFor(2.2);
    screen().OnNoThanksButtonClicked();
    g.framesFor(1.0);
    EXPECT_EQ(g.state(), State::Lose);
    // The state alone could not tell a refused request from none at all, since both end in Lose.
    // The log would show the refused one.
    EXPECT_FALSE(g.logged("state request Playing absorbed in Lose")) << "no request at all";
    EXPECT_FALSE(screen().gameObject().activeSelf());
}

TEST(UnlockScreen, ThePanelFitsDefaultAndNarrowWindows) {
    oxtest::Game g;
    g.startLevel();
    // The screen is shown without a win, since only its layout matters here.
    screen().Show(rewards({RewardType::Bomb, 1}, {RewardType::Bomb, 3}));
    engine::GameObject* panel = screen().gameObject().findChild("Panel");
    ASSERT_NE(panel, nullptr);
    for (glm::vec2 window : {glm::vec2(540, 960), glm::vec2(360, 1000), glm::vec2(320, 960)}) {
        SCOPED_TRACE(window.x);
        // The rectangle is worked out for the given window size, so no window has to be resized.
        // At 320 by 960 the panel must fit a width of one third of the height.
        const engine::ui::Rect r = engine::ui::screenRectOf(*panel, window);
        EXPECT_GE(r.min.x, 0.0f);
        EXPECT_LE(r.max.x, window.x);
        EXPECT_GE(r.min.y, 0.0f);
        EXPECT_LE(r.max.y, window.y);
    }
}
