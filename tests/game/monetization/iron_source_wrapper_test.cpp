// The ad service in a running game: the banner panel, the throttled interstitial requests, the cool-down,
// NoAds, rewarded videos and their outcomes, audio during full-screen ads, one instance per run.
#include <gtest/gtest.h>

#include "engine/ui/ui.hpp"
#include "game/core/helper.hpp"
#include "game/core/run_stats.hpp"
#include "game/ui/screens.hpp"
#include "monetization/ads.hpp"

using namespace Oxbrine;
using Oxbrine::Wrappers::IronSourceWrapper;
using services::AdNetwork;

namespace {

// What a subscriber heard. The values and the completion are kept apart because a video closed
// early gives neither, which differs from a failure: that gives false and then completes.
struct Outcome {
    std::vector<bool> values;
    bool completed = false;
};

// Subscribing is what starts the show, so calling this has an effect of its own. The handlers keep
// a reference to `out`, which must outlive the subscription.
engine::rx::Subscription watch(engine::rx::Observable<bool> seq, Outcome& out) {
    return seq.subscribe([&out](const bool& v) { out.values.push_back(v); }, {},
                         [&out] { out.completed = true; });
}

}  // namespace

TEST(BannerPanel, SizedFromTheDisplayAndHiddenWithoutDpi) {
    // The height is 50 units at 160 dpi, scaled by the dpi, plus the bottom inset: 50 * 320 / 160
    // + 24 = 124, and 50 * 160 / 160 + 0 = 50. A dpi of 0 gives nothing to scale by, so the panel
    // stays hidden whatever the inset.
    const struct {
        float dpi;
        float insetBottom;
        bool active;
        float height;
    } cases[] = {
        {320.0f, 24.0f, true, 124.0f},
        {160.0f, 0.0f, true, 50.0f},
        {0.0f, 24.0f, false, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "dpi " << c.dpi << " inset " << c.insetBottom);
        oxtest::AdGame g;
        // Set before the start, so that the values are in place when the first banner loads. The
        // safe area loses the inset from its height as well, to stay within the 960 of the
        // display.
        g.backend().setDisplay(c.dpi, {0.0f, c.insetBottom, 540.0f, 960.0f - c.insetBottom});
        g.start();
        g.framesFor(AdNetwork::Profile().banner.loadDelay + 0.2);
        // Asserted for the case without dpi too: the banner does load there, and it is the panel
        // alone that stays hidden.
        ASSERT_TRUE(g.logged("Banner loaded"));
        auto* panel = g.ads().BannerBack.get();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->gameObject().activeSelf(), c.active);
        EXPECT_TRUE(g.logged(fmt::format("Dpi: {}", c.dpi)));
        if (c.active) {
            EXPECT_FLOAT_EQ(panel->size.y, c.height);
            EXPECT_TRUE(g.logged(fmt::format("Banner Size: ({:.2f}, {:.2f})", panel->size.x, c.height)));
        }
        // The next level load destroys the loaded banner and hides the panel.
        Helper::LoadLevel(false);
        EXPECT_TRUE(g.logged("hide banner"));
        EXPECT_FALSE(panel->gameObject().activeSelf());
        EXPECT_EQ(g.asked().bannerDestroys, 1);
        // No frame runs between the two loads, so a new banner has had no time to arrive and there
        // is nothing to destroy.
        Helper::LoadLevel(false);
        EXPECT_EQ(g.countLogged("hide banner"), 1) << "nothing loaded, nothing hidden";
        EXPECT_EQ(g.asked().bannerDestroys, 1);
    }
}

TEST(BannerPanel, AMissingPanelIsReportedAndTheRestWorks) {
    oxtest::AdGame g;
    g.start();
    // Taken away after the boot and before the first banner arrives, so the loaded handler is the
    // first to find it missing.
    g.ads().BannerBack = nullptr;
    g.framesFor(AdNetwork::Profile().banner.loadDelay + 0.2);
    EXPECT_TRUE(g.logged("Banner loaded"));
    EXPECT_TRUE(g.logged("No banner back"));
    Helper::LoadLevel(false);
    EXPECT_TRUE(g.logged("hide banner"));
    // Once when the banner loaded and once when it was hidden. Neither stopped at the missing
    // panel: the load and the hide were both logged.
    EXPECT_EQ(g.countLogged("No banner back"), 2);

    // A wrapper made without a panel says so when it starts.
    engine::GameObject& bare = engine::context().objects().create("Bare");
    // Init is called by hand, so the message is there at once without waiting for a frame.
    bare.add<IronSourceWrapper>().Init();
    EXPECT_TRUE(g.logged("Banner Back is not set"));
}

TEST(BannerPanel, AFailedBannerHidesThePanelReportsAndAsksAgain) {
    services::AdProfile p;
    p.banner.fillRate = 0.0;
    oxtest::AdGame g(p);
    g.start();
    // Counted from here because the boot has already asked for a banner.
    const int before = g.asked().bannerLoads;
    // Three load delays leave room for two failures and the two new requests that follow them.
    g.framesFor(p.banner.loadDelay * 3 + 0.2);
    EXPECT_GE(g.asked().bannerLoads, before + 2);
    EXPECT_TRUE(g.logged("Ad failed. Reason:" + p.loadFailure.text()));
    EXPECT_GE(g.reports("Banner Failed " + p.loadFailure.text()), 2);
    EXPECT_FALSE(g.ads().BannerBack->gameObject().activeSelf());
}

TEST(InterstitialRequests, ASecondRequestWithinTwoSecondsWaitsAndAThirdIsIgnored) {
    // The first load at level start never fills (slow) or fills before the deferred run (quick).
    const struct {
        double loadDelay;
        // With a delay of 30 s the first load is still pending when the deferred request runs, so
        // it loads again and makes 2. With 1 s an ad is already there by then, and the count stays
        // at 1.
        int loadsAfterWait;
    } cases[] = {{30.0, 2}, {1.0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loadDelay);
        oxtest::AdGame g(oxtest::profileWith(1.0, c.loadDelay));
        g.startLevel();
        EXPECT_EQ(g.asked().interstitialLoads, 1) << "level start asks at once";
        EXPECT_EQ(g.reports("Interstitial Request"), 1);
        g.framesFor(0.5);
        // The first of these two falls within 2 s of the one at level start and is put off. The
        // second finds one already waiting and is dropped.
        g.ads().RequestInterstitial();
        g.ads().RequestInterstitial();
        EXPECT_EQ(g.asked().interstitialLoads, 1);
        // 0.5 + 1.3 = 1.8 s after level start, just short of the 2 s. The next step makes it 2.2
        // s, past the limit.
        g.framesFor(1.3);
        EXPECT_EQ(g.asked().interstitialLoads, 1) << "still waiting";
        g.framesFor(0.4);
        // One more load at most, although two requests were made: the third left nothing behind.
        EXPECT_EQ(g.asked().interstitialLoads, c.loadsAfterWait);
        EXPECT_EQ(g.reports("Interstitial Request"), c.loadsAfterWait);
    }
}

TEST(Interstitials, CoolDownNotReadyNoAdsAndTheAudioAroundAShow) {
    // Nothing fills, so every show that gets past the cool-down ends as "Not Ready".
    oxtest::AdGame g(oxtest::profileWith(0.0, 30.0));
    g.start();
    const int loads = g.asked().interstitialLoads;

    g.realtime = 44.0;
    EXPECT_FALSE(g.ads().EnoughTimeHasPassed());
    g.ads().ShowInterstitial();
    // Longer than the 2 s a request can be put off, so a load that was merely delayed would show
    // up in the count.
    g.framesFor(2.5);
    EXPECT_EQ(g.asked().interstitialLoads, loads) << "within the first 45 s: no load request";
    EXPECT_EQ(g.reports("Interstitial Failed Not Ready"), 0);

    g.realtime = 45.0;
    EXPECT_TRUE(g.ads().EnoughTimeHasPassed());
    g.ads().ShowInterstitial();
    EXPECT_EQ(g.asked().interstitialLoads, loads + 1) << "a load request, then the report";
    // The one at level start and this one. It goes out at once because the last request lies more
    // than 2 s back.
    EXPECT_EQ(g.reports("Interstitial Request"), 2);
    EXPECT_EQ(g.reports("Interstitial Failed Not Ready"), 1);

    g.ads().NoAds = true;
    // Waits out the 2 s limit again, so that NoAds and not the throttle is what stops the request
    // below.
    g.framesFor(2.5);
    g.ads().ShowInterstitial();
    g.ads().RequestInterstitial();
    EXPECT_EQ(g.reports("Interstitial Failed Not Ready"), 1);
    EXPECT_EQ(g.asked().interstitialLoads, loads + 1);
    EXPECT_EQ(g.asked().interstitialShows, 0);
}

TEST(Interstitials, AShownAdSilencesTheGameRestartsTheCoolDownAndReportsOnClose) {
    for (bool music : {true, false}) {
        SCOPED_TRACE(music);
        oxtest::AdGame g(oxtest::profileWith(1.0, 0.5));
        g.start();
        Progress::SetMusicOn(music);
        // Set after the music switch, so both passes start from full volume. With music off, the 0
        // after the ad then shows that closing looks at the switch and doesn't just put the old
        // volume back.
        engine::audio::setListenerVolume(1.0f);
        ASSERT_TRUE(g.waitForInterstitial());
        g.realtime = 100.0;
        g.ads().ShowInterstitial();
        EXPECT_EQ(g.asked().interstitialShows, 1);
        EXPECT_FALSE(g.ads().EnoughTimeHasPassed());
        // The volume is read a few frames later, once the network has opened the ad.
        g.frames(3);
        EXPECT_EQ(engine::audio::listenerVolume(), 0.0f);
        g.framesFor(AdNetwork::Profile().interstitial.showDuration + 0.1);
        EXPECT_EQ(engine::audio::listenerVolume(), music ? 1.0f : 0.0f);
        EXPECT_EQ(g.reports("Interstitial Show"), 1);
        // The show began at 100, so 144 is one second short of 45 and 145 is just enough. Had the
        // cool-down started when the ad closed, the show at 145 would depend on how long the ad
        // ran.
        g.realtime = 144.0;
        g.ads().ShowInterstitial();
        EXPECT_EQ(g.asked().interstitialShows, 1) << "cool-down from the start of the last ad";
        ASSERT_TRUE(g.waitForInterstitial()) << "the next one was asked for on close";
        g.realtime = 145.0;
        g.ads().ShowInterstitial();
        EXPECT_EQ(g.asked().interstitialShows, 2);
    }
}

TEST(Interstitials, TheSoundSwitchMovesTheVolumeExceptUnderAnOpenAd) {
    oxtest::AdGame g(oxtest::profileWith(1.0, 0.5));
    g.start();
    SwitchToggle* sound = engine::Registry::Get<UI>()->StartScreen->SoundButton.get();
    // Off before the ad opens, so that turning it on underneath is a real change.
    sound->setIsOn(false);
    ASSERT_TRUE(g.waitForInterstitial());
    g.realtime = 100.0;
    g.ads().ShowInterstitial();
    g.frames(3);
    // The switch takes the new setting but may not touch the volume while the ad is open.
    sound->setIsOn(true);
    EXPECT_EQ(engine::audio::listenerVolume(), 0.0f) << "the open ad keeps the game silent";
    sound->setIsOn(false);
    // The ad now closes with the sound off, so closing must leave the volume at 0 and the switch
    // alone brings it back.
    g.framesFor(AdNetwork::Profile().interstitial.showDuration + 0.1);
    ASSERT_EQ(engine::audio::listenerVolume(), 0.0f) << "closed while the sound was off";
    sound->setIsOn(true);
    EXPECT_EQ(engine::audio::listenerVolume(), 1.0f) << "switched on again, the game is heard";
    EXPECT_TRUE(Progress::MusicOn());
}

TEST(RewardedVideos, NothingAvailableGivesFalseAtOnceAndAVideoGivesItsOutcomeLater) {
    services::AdProfile none;
    none.rewarded.fillRate = 0.0;
    {
        oxtest::AdGame g(none);
        g.start();
        Outcome out;
        watch(g.ads().ShowRewarded("BombButton"), out);
        // No frame has run since the subscription: the false and the completion arrive within the
        // call itself.
        EXPECT_EQ(out.values, std::vector<bool>{false});
        EXPECT_TRUE(out.completed);
        EXPECT_TRUE(g.logged("No rewarded video"));
        EXPECT_EQ(g.reports("RV Failed BombButton Rewarded video is not ready"), 1);
        EXPECT_EQ(g.asked().rewardedShows, 0);
    }
    // A video watched to its end gives true and completes, a failed one gives false and completes,
    // and one closed early stays open with no value. A caller can't count on completion to learn
    // that the player left.
    const struct {
        const char* name;
        bool completes;
        double showFailRate;
        std::vector<bool> values;
        bool completed;
    } cases[] = {
        {"sat out", true, 0.0, {true}, true},
        {"closed early", false, 0.0, {}, false},
        {"failed", true, 1.0, {false}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        services::AdProfile p;
        p.rewardedCompletes = c.completes;
        p.rewarded.showFailRate = c.showFailRate;
        oxtest::AdGame g(p);
        g.start();
        ASSERT_TRUE(g.waitForRewarded());
        g.realtime = 200.0;
        Outcome out;
        // The sequence is only made here. The show, the log line and the report wait for the
        // subscription.
        auto seq = g.ads().ShowRewarded("RampButton");
        EXPECT_EQ(g.asked().rewardedShows, 0) << "nothing happens before the subscription";
        auto sub = watch(seq, out);
        EXPECT_TRUE(out.values.empty());
        EXPECT_TRUE(g.logged("Start rewarded video"));
        EXPECT_EQ(g.reports("RV Show RampButton"), 1);
        // Real time is 200, well past the first 45 s, so only a cool-down started by this video
        // can make this false.
        EXPECT_FALSE(g.ads().EnoughTimeHasPassed()) << "a video restarts the cool-down";
        g.framesFor(p.rewarded.showDuration + 0.2);
        EXPECT_EQ(out.values, c.values);
        EXPECT_EQ(out.completed, c.completed);
        if (c.completes && c.showFailRate == 0.0) {
            EXPECT_TRUE(g.logged("Receive award: DefaultRewardedVideo"));
            EXPECT_EQ(g.reports("RV AwardReceived RampButton"), 1);
        }
        if (c.showFailRate > 0.0) {
            EXPECT_TRUE(g.logged(
                fmt::format("Rewarded failed: {} Reason: {}", p.showFailure.code, p.showFailure.text())));
            EXPECT_EQ(g.reports("RV Failed RampButton " + p.showFailure.text()), 1);
        }
        // Whatever the end, the subscription's two handlers are gone once it is disposed.
        sub.dispose();
        // The one that remains is the wrapper's own handler, which lasts for the whole run.
        EXPECT_EQ(AdNetwork::Events().rewardedRewarded.count(), 1u);
        EXPECT_EQ(AdNetwork::Events().rewardedFailed.count(), 1u);
        // Holds for the failed video as well: the cool-down runs from the attempt at 200, whatever
        // came of it.
        g.realtime = 244.0;
        EXPECT_FALSE(g.ads().EnoughTimeHasPassed());
        g.realtime = 245.0;
        EXPECT_TRUE(g.ads().EnoughTimeHasPassed());
    }
}

TEST(RewardedVideos, HookedHandlersHearEveryVideosEventsAndDisposalUnhooks) {
    oxtest::AdGame g;
    g.start();
    ASSERT_TRUE(g.waitForRewarded());
    Outcome first, second;
    // Both asked for while a video is available; the second, subscribed while the first plays, fails,
    // and the first subscription hears that failure too.
    auto seqA = g.ads().ShowRewarded("UnlockSkin");
    // Made before the first one plays, while a video is still available. Made later, it would give
    // false straight away and never reach the network.
    auto seqB = g.ads().ShowRewarded("UnlockScreen");
    auto a = watch(seqA, first);
    // The wrapper's own handler and one for this subscription. The second sequence exists but
    // hooks nothing until it is subscribed to, which makes the count 3.
    EXPECT_EQ(AdNetwork::Events().rewardedRewarded.count(), 2u);
    auto b = watch(seqB, second);
    EXPECT_EQ(AdNetwork::Events().rewardedRewarded.count(), 3u);
    g.frames(2);
    // The events don't say which show they belong to, so the first subscription takes the second
    // one's failure as its own, though its video is still playing.
    EXPECT_EQ(first.values, std::vector<bool>{false});
    EXPECT_EQ(second.values, std::vector<bool>{false});
    EXPECT_EQ(AdNetwork::Events().rewardedRewarded.count(), 1u) << "completion unhooks";

    // Disposed before the end: the reward goes unheard.
    ASSERT_TRUE(g.waitForRewarded(20.0));
    Outcome third;
    auto c = watch(g.ads().ShowRewarded("BombButton"), third);
    EXPECT_EQ(AdNetwork::Events().rewardedFailed.count(), 2u);
    c.dispose();
    EXPECT_EQ(AdNetwork::Events().rewardedFailed.count(), 1u);
    EXPECT_EQ(AdNetwork::Events().rewardedRewarded.count(), 1u);
    g.framesFor(AdNetwork::Profile().rewarded.showDuration + 0.2);
    EXPECT_TRUE(third.values.empty());
    // The award report is made by the subscription's handler, so with that gone the report is
    // missing too.
    EXPECT_EQ(g.reports("RV AwardReceived BombButton"), 0);
}

TEST(RewardedVideos, AudioIsSilentWhileAVideoPlays) {
    oxtest::AdGame g;
    g.start();
    engine::audio::setListenerVolume(1.0f);
    ASSERT_TRUE(g.waitForRewarded());
    // Subscribed with a handler that does nothing, since the video starts only on subscription.
    // The subscription is kept so that it stays in place until the video ends.
    auto sub = g.ads().ShowRewarded("OnMerge").subscribe([](const bool&) {});
    g.frames(3);
    EXPECT_EQ(engine::audio::listenerVolume(), 0.0f);
    g.framesFor(AdNetwork::Profile().rewarded.showDuration + 0.2);
    EXPECT_EQ(engine::audio::listenerVolume(), 1.0f);
    EXPECT_TRUE(g.reports("RV Loaded") >= 1);
}

TEST(AdServiceInstance, OneInstanceAcrossSceneLoadsWithEachHandlerHookedOnce) {
    oxtest::AdGame g;
    g.start();
    // Its address stands for the instance: the same address after two level loads means that it
    // was not made again.
    IronSourceWrapper* first = &g.ads();
    Helper::LoadLevel(false);
    g.frames(3);
    Helper::LoadLevel(false);
    g.frames(3);
    EXPECT_EQ(&g.ads(), first);
    // A second one from the template removes itself when it wakes.
    g.data().IronSourceWrapper->instantiate();
    // The copy removes itself as it wakes, so the objects are counted after a frame has passed.
    g.frame();
    EXPECT_EQ(&g.ads(), first);
    int wrappers = 0;
    for (auto* r : g.session->engine().objects().roots())
        wrappers += r->getInChildren<IronSourceWrapper>() != nullptr;
    EXPECT_EQ(wrappers, 1);
    // A second handler would make one closed ad or one loaded banner be dealt with twice.
    EXPECT_EQ(AdNetwork::Events().interstitialClosed.count(), 1u);
    EXPECT_EQ(AdNetwork::Events().bannerLoaded.count(), 1u);
    EXPECT_TRUE(AdNetwork::Initialized());
    EXPECT_EQ(AdNetwork::AppKey(), "oxbrine-desktop-4f2a9c");
}

TEST(Interstitials, APressUnderAnOpenAdLaunchesNothing) {
    oxtest::AdGame g(oxtest::profileWith(1.0, 0.5));
    g.start();
    oxtest::startPlaying(g);
    ASSERT_TRUE(g.waitForInterstitial());
    g.realtime = 100.0;
    g.ads().ShowInterstitial();
    g.frame();
    // The ad must really be open, or the press below would test nothing.
    ASSERT_EQ(AdNetwork::Current().kind, services::AdKind::Interstitial);
    const int64_t shots = RunStats::Get().Shots;
    const CubeView* launch = g.launchCube();
    oxtest::shoot(g, {0.0f, 0.5f, 6.0f});
    g.frames(10);
    EXPECT_EQ(RunStats::Get().Shots, shots);
    EXPECT_EQ(g.launchCube(), launch);
    // The cube that waits to be launched has not been set moving, even though the press was made
    // and released in full.
    EXPECT_FALSE(g.world().has<MoveForward>(launch->Entity));

    // The frames already run under the ad count towards its duration, so this is enough for it to
    // close.
    g.framesFor(AdNetwork::Profile().interstitial.showDuration);
    ASSERT_EQ(AdNetwork::Current().kind, services::AdKind::None);
    oxtest::shoot(g, {0.0f, 0.5f, 6.0f});
    g.frames(10);
    // The same aim now works, which shows that the earlier press failed because of the ad and not
    // because of where it was made.
    EXPECT_EQ(RunStats::Get().Shots, shots + 1) << "once the ad is closed, the same press shoots";
}
