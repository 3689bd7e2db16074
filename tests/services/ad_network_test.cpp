// The simulated ad network: events through the main-thread queue, the profile's fill, delays, failures
// and rewarded completion, the same history for the same seed, and clear errors for bad profiles.
#include "services/ad_network.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/log/log.hpp"
#include "support/engine_support.hpp"

namespace {

using services::AdNetwork;
using services::AdProfile;

// Runs the simulated ad network on an engine built per test and compares the events it raises,
// recorded as names in one vector, with expected sequences. A test sets a profile, calls Init,
// asks for ads and then runs frames, because time moves and events arrive only as frames run.
// SetUp builds the engine before it attaches handlers, and TearDown ends it while the vectors
// those handlers write to still exist. The AdEvent tests need no engine and check the event type
// alone, and the seed test builds its own engine for each history.
class AdNetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::log::setQuiet(true);
        // The listener holds this, so TearDown has to clear it before the fixture goes.
        engine::log::setListener(
            [this](engine::log::Level, std::string_view line) { logs.emplace_back(line); });
        eng = coretest::makeEngine(scratch.path());
        // Events are recorded by name, in order.
        auto& ev = AdNetwork::Events();
        ev.interstitialLoaded.add([this] { events.push_back("interstitialLoaded"); });
        ev.interstitialLoadFailed.add(
            [this](const services::AdError& e) { events.push_back("loadFailed:" + e.text()); });
        ev.interstitialOpened.add([this] { events.push_back("opened"); });
        ev.interstitialShown.add([this] { events.push_back("shown"); });
        ev.interstitialShowFailed.add([this](const services::AdError&) { events.push_back("showFailed"); });
        ev.interstitialClosed.add([this] { events.push_back("closed"); });
        // One event carries both directions, so its flag becomes two names and a sequence shows
        // which way availability went.
        ev.rewardedAvailabilityChanged.add(
            [this](const bool& a) { events.push_back(a ? "available" : "unavailable"); });
        ev.rewardedStarted.add([this] { events.push_back("started"); });
        ev.rewardedEnded.add([this] { events.push_back("ended"); });
        ev.rewardedRewarded.add([this](const services::AdPlacement&) { events.push_back("rewarded"); });
        ev.rewardedFailed.add([this](const services::AdError&) { events.push_back("rvFailed"); });
        ev.rewardedClosed.add([this] { events.push_back("rvClosed"); });
        ev.bannerLoaded.add([this] { events.push_back("bannerLoaded"); });
        ev.bannerLoadFailed.add([this](const services::AdError&) { events.push_back("bannerFailed"); });
        ev.bannerClicked.add([this] { events.push_back("bannerClicked"); });
    }
    // The engine goes first, while the listener, events and logs are still there for whatever its
    // shutdown raises or logs.
    void TearDown() override {
        eng.reset();
        engine::log::setListener(nullptr);
        engine::log::setQuiet(false);
    }
    // Counts on 60 frames to a simulated second. Adding 0.5 before the cut to int rounds to the
    // nearest frame: 0.9 s gives 54 frames and 0.1 s gives 6.
    void seconds(double s) { coretest::runFrames(*eng, int(s * 60.0 + 0.5)); }

    coretest::ScratchDir scratch;
    // Declared ahead of events and logs, so plain member destruction would free those vectors
    // before the engine. The reset in TearDown avoids that order.
    std::unique_ptr<engine::Engine> eng;
    std::vector<std::string> events;
    std::vector<std::string> logs;
};

TEST_F(AdNetworkTest, EventsComeInALaterFrameNeverInsideTheCall) {
    AdProfile p;
    p.interstitial.loadDelay = 0.0;
    p.rewarded.loadDelay = 0.0;
    AdNetwork::SetProfile(p);
    AdNetwork::Init("key");
    AdNetwork::LoadInterstitial();
    // Even with a delay of zero the answer waits for a frame, and the ready flag changes with it.
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(AdNetwork::IsInterstitialReady());
    eng->runFrame();
    // Init starts the rewarded load by itself, ahead of the interstitial that was asked for, so
    // "available" comes first.
    EXPECT_EQ(events, (std::vector<std::string>{"available", "interstitialLoaded"}));
    EXPECT_TRUE(AdNetwork::IsInterstitialReady());

    AdNetwork::ShowInterstitial();
    EXPECT_EQ(events.size(), 2u);
    seconds(0.1);
    EXPECT_EQ(AdNetwork::Current().kind, services::AdKind::Interstitial);
    // This full duration comes on top of the 0.1 s already run, which leaves 6 frames to spare for
    // the close.
    seconds(p.interstitial.showDuration);
    EXPECT_EQ(events,
              (std::vector<std::string>{"available", "interstitialLoaded", "opened", "shown", "closed"}));
    EXPECT_EQ(AdNetwork::Current().kind, services::AdKind::None);
    // A shown interstitial is used up; the next show needs a new load.
    EXPECT_FALSE(AdNetwork::IsInterstitialReady());
}

TEST_F(AdNetworkTest, LoadsTakeTheProfilesDelayAndFailWithItsCodeAtFillRateZero) {
    AdProfile p;
    // The first value is the fill rate, where 0.0 makes each load fail, and the second is the load
    // delay in seconds.
    p.interstitial = {0.0, 1.0, 5.0, 0.0};
    p.loadFailure = {42, "Nothing today"};
    AdNetwork::SetProfile(p);
    AdNetwork::Init("key");
    AdNetwork::LoadInterstitial();
    // 54 frames fall short of the 1 s delay; the 12 frames that follow make 66 and pass it. The
    // exact comparison also needs the default rewarded load to take longer than these 1.1 s, or
    // "available" would be in the list.
    seconds(0.9);
    EXPECT_TRUE(events.empty());
    seconds(0.2);
    EXPECT_EQ(events, (std::vector<std::string>{"loadFailed:Nothing today (code 42)"}));
    // A show with nothing ready fails, again in a later frame.
    events.clear();
    AdNetwork::ShowInterstitial();
    EXPECT_TRUE(events.empty());
    eng->runFrame();
    EXPECT_EQ(events, (std::vector<std::string>{"showFailed"}));
}

TEST_F(AdNetworkTest, RewardedVideoSatOutEndsWithARewardAndClosedEarlyWithout) {
    struct Case {
        bool completes;
        bool closeEarly;
        std::vector<std::string> after;
    };
    // The reward needs both a profile that completes and a video that is not closed early. Without
    // completion "ended" still comes but "rewarded" does not; an early close drops both and leaves
    // only "rvClosed".
    const Case cases[] = {
        {true, false, {"started", "unavailable", "ended", "rewarded", "rvClosed"}},
        {false, false, {"started", "unavailable", "ended", "rvClosed"}},
        {true, true, {"started", "unavailable", "rvClosed"}},
    };
    AdNetwork::Init("key");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "completes " << c.completes << " closeEarly " << c.closeEarly);
        // Starting from the profile in force keeps its delays and durations, so only the
        // completion flag differs between rows.
        AdProfile p = AdNetwork::Profile();
        p.rewardedCompletes = c.completes;
        AdNetwork::SetProfile(p);
        // In the first row this waits for the load Init started, in later rows for the one that
        // follows the previous video. The clear below then drops the "available" it raised.
        seconds(p.rewarded.loadDelay + 0.1);
        ASSERT_TRUE(AdNetwork::IsRewardedVideoAvailable());
        events.clear();
        AdNetwork::ShowRewardedVideo();
        // Availability falls inside the call, although "unavailable" is only heard in a later
        // frame.
        EXPECT_FALSE(AdNetwork::IsRewardedVideoAvailable());
        seconds(1.0);
        // An early close reloads at once, so look before the next video is in.
        if (c.closeEarly) AdNetwork::CloseAd();
        seconds(c.closeEarly ? 0.5 : p.rewarded.showDuration);
        EXPECT_EQ(events, c.after);
    }
}

TEST_F(AdNetworkTest, BannerLoadsAndADestroyCancelsALoadUnderWay) {
    AdNetwork::Init("key");
    AdNetwork::LoadBanner();
    seconds(1.1);
    // Only the last event is looked at, since the rewarded load from Init runs alongside and may
    // add its own.
    EXPECT_EQ(events.back(), "bannerLoaded");
    EXPECT_TRUE(AdNetwork::BannerVisible());
    AdNetwork::Click();
    eng->runFrame();
    EXPECT_EQ(events.back(), "bannerClicked");
    // Hiding keeps the loaded banner, so DisplayBanner brings it back at once without a load.
    // DestroyBanner gives it up.
    AdNetwork::HideBanner();
    EXPECT_FALSE(AdNetwork::BannerVisible());
    AdNetwork::DisplayBanner();
    EXPECT_TRUE(AdNetwork::BannerVisible());
    AdNetwork::DestroyBanner();
    EXPECT_FALSE(AdNetwork::BannerVisible());
    events.clear();
    AdNetwork::LoadBanner();
    AdNetwork::DestroyBanner();
    // The first banner was in within 1.1 s, so 2 s would have shown a load that was not cancelled.
    // Counting one name ignores rewarded events in the same span.
    seconds(2.0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "bannerLoaded"), 0);
}

TEST_F(AdNetworkTest, NothingLoadsWithoutAnAppKey) {
    AdNetwork::Init("");
    EXPECT_FALSE(AdNetwork::Initialized());
    seconds(3.0);
    EXPECT_FALSE(AdNetwork::IsRewardedVideoAvailable());
    // A load before a successful Init is still answered, with a failure in the next frame, so a
    // caller is not left waiting.
    AdNetwork::LoadInterstitial();
    eng->runFrame();
    ASSERT_FALSE(events.empty());
    // rfind with position 0 matches only at the start, so this tests the prefix and leaves the
    // error text open.
    EXPECT_EQ(events.back().rfind("loadFailed:", 0), 0u);
}

// One seed, one ad history: the draws come from the network's own generator.
std::vector<bool> fillHistory(uint64_t seed) {
    coretest::ScratchDir dir;
    auto eng = coretest::makeEngine(dir.path(), seed);
    AdProfile p;
    // A fill rate of one half makes the draws matter; at 0 or 1 each seed would give the same
    // list. The zeros let a single frame settle each load.
    p.interstitial = {0.5, 0.0, 0.0, 0.0};
    AdNetwork::SetProfile(p);
    // Seeded before Init, so the rewarded load that Init starts already falls under the seed.
    AdNetwork::Seed(seed);
    AdNetwork::Init("key");
    std::vector<bool> fills;
    AdNetwork::Events().interstitialLoaded.add([&] { fills.push_back(true); });
    AdNetwork::Events().interstitialLoadFailed.add([&](const services::AdError&) { fills.push_back(false); });
    for (int i = 0; i < 40; ++i) {
        AdNetwork::LoadInterstitial();
        eng->runFrame();
        // A filled ad is shown to use it up, and three frames let it finish before the next load.
        // Each round thus adds exactly one entry, 40 in all.
        if (AdNetwork::IsInterstitialReady()) {
            AdNetwork::ShowInterstitial();
            coretest::runFrames(*eng, 3);
        }
    }
    return fills;
}

// What a raise calls when handlers change the event while it runs: each row raises twice and lists who
// heard which raise ("a1" is a in the first).
TEST(AdEvent, HandlersChangedDuringARaiseFollowTheRules) {
    struct Case {
        const char* name;
        // Run by handler a in each raise, with the ids of b and c and the event.
        std::function<void(services::AdEvent<int>&, int b, int c, std::vector<std::string>&)> during;
        std::vector<std::string> heard;
        size_t countAfter;
    };
    // Handler a repeats its change in both raises, so the second remove of b or c meets an id that
    // is already gone and must do nothing.
    const Case cases[] = {
        {"nothing changes", [](auto&, int, int, auto&) {}, {"a1", "b1", "c1", "a2", "b2", "c2"}, 3},
        {"a later handler removed is not called in the same raise",
         [](auto& ev, int b, int, auto&) { ev.remove(b); },
         {"a1", "c1", "a2", "c2"},
         2},
        {"a handler added hears the next raise only",
         [](auto& ev, int, int, auto& heard) {
             // Each raise adds one more d, which makes 3 + 2 = 5 handlers. Only the d from the
             // first raise is there to hear the second, hence a single "d2".
             ev.add([&heard](const int& n) { heard.push_back("d" + std::to_string(n)); });
         },
         {"a1", "b1", "c1", "a2", "b2", "c2", "d2"},
         5},
        {"a raise from within a handler reaches all but what it removed",
         [](auto& ev, int, int c, auto&) {
             static int depth = 0;
             if (depth > 0) return;
             ++depth;
             // In the first raise a records a1 and removes c, the inner raise gives a9 and b9, and
             // then the outer one goes on with b1. It skips c although c was attached when it
             // began.
             ev.remove(c);
             ev.raise(9);
             --depth;
         },
         {"a1", "a9", "b9", "b1", "a2", "a9", "b9", "b2"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services::AdEvent<int> ev;
        std::vector<std::string> heard;
        int bId = 0, cId = 0;
        // Takes bId and cId by reference because they get their values only after this handler is
        // attached, and a must be first in line.
        ev.add([&](const int& n) {
            heard.push_back("a" + std::to_string(n));
            // The value 9 marks the inner raise, where a only records and makes no change.
            if (n != 9) c.during(ev, bId, cId, heard);
        });
        bId = ev.add([&](const int& n) { heard.push_back("b" + std::to_string(n)); });
        cId = ev.add([&](const int& n) { heard.push_back("c" + std::to_string(n)); });
        ev.raise(1);
        ev.raise(2);
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(ev.count(), c.countAfter);
    }
}

// A handler that removes itself runs to its end, and is gone from then on.
TEST(AdEvent, AHandlerRemovingItselfFinishesAndIsNotHeardAgain) {
    services::AdEvent<> ev;
    int id = 0, calls = 0;
    std::string after;
    // text lives inside the handler, so reading it after the remove shows that the raise keeps the
    // running handler alive. id is taken by reference, as add returns it only after the lambda is
    // built.
    id = ev.add([&, text = std::string("still here after the remove")] {
        ++calls;
        ev.remove(id);
        after = text;  // the handler's own state lives until it returns
    });
    ev.raise();
    ev.raise();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(after, "still here after the remove");
    EXPECT_EQ(ev.count(), 0u);
}

TEST(AdNetworkSeed, TheSameSeedGivesTheSameFillHistory) {
    engine::log::setQuiet(true);
    const auto a = fillHistory(7);
    // Exactly 40 entries mean that each load was answered once, by a fill or a failure.
    EXPECT_EQ(a.size(), 40u);
    EXPECT_EQ(a, fillHistory(7));
    // Two fair sequences of 40 draws agree by chance once in 2^40, and the fixed seeds make the
    // outcome the same on each run.
    EXPECT_NE(a, fillHistory(8));
    engine::log::setQuiet(false);
}

TEST_F(AdNetworkTest, ABadProfileIsOneLineNamingTheKeyAndTheProfileStays) {
    // "completes" appears twice for two reasons: under "rewarded" it has the wrong type, and under
    // "banner" it is a key that does not belong there. Nested keys are reported with their section
    // in front.
    const struct {
        const char* text;
        const char* key;
    } cases[] = {
        {R"({"rewarded": {"fillRate": 1.5}})", "rewarded.fillRate"},
        {R"({"interstitial": {"loadDelay": "soon"}})", "interstitial.loadDelay"},
        {R"({"rewarded": {"completes": 1}})", "rewarded.completes"},
        {R"({"banner": {"completes": true}})", "banner.completes"},
        {R"({"banner": {"closeAfter": 1}})", "banner.closeAfter"},
        {R"({"interstitial": {"closeAfter": -1}})", "interstitial.closeAfter"},
        {R"({"loadFailure": {"code": "x"}})", "loadFailure.code"},
        {R"({"showFailure": {"reason": 3}})", "showFailure.reason"},
        {R"({"interstitial": 3})", "interstitial"},
        {R"({"fillrate": 0})", "fillrate"},
        {R"([1, 2])", "(top level)"},
        {R"({"rewarded": )", "not valid JSON"},
    };
    // 0.25 is a marker that no bad file contains, so finding it after each load shows the profile
    // was neither replaced nor reset.
    AdProfile custom;
    custom.rewarded.fillRate = 0.25;
    AdNetwork::SetProfile(custom);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        scratch.write("bad.json", c.text);
        logs.clear();
        EXPECT_FALSE(AdNetwork::LoadProfile(scratch / "bad.json"));
        // Stops here on a wrong count, since the checks below read logs[0].
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_NE(logs[0].find(c.key), std::string::npos) << logs[0];
        EXPECT_EQ(logs[0].find('\n'), std::string::npos);
        EXPECT_DOUBLE_EQ(AdNetwork::Profile().rewarded.fillRate, 0.25);
    }
    scratch.write(
        "good.json",
        R"({"rewarded": {"fillRate": 0.5, "completes": false, "closeAfter": 4}, "banner": {"loadDelay": 3}})");
    EXPECT_TRUE(AdNetwork::LoadProfile(scratch / "good.json"));
    EXPECT_DOUBLE_EQ(AdNetwork::Profile().rewarded.fillRate, 0.5);
    EXPECT_FALSE(AdNetwork::Profile().rewardedCompletes);
    EXPECT_DOUBLE_EQ(AdNetwork::Profile().banner.loadDelay, 3.0);
    EXPECT_DOUBLE_EQ(AdNetwork::Profile().rewarded.closeAfter, 4.0);
    // The file has no "interstitial" section, and its fill rate is still 1.0.
    EXPECT_DOUBLE_EQ(AdNetwork::Profile().interstitial.fillRate, 1.0);
}

TEST(AdNetworkProfile, TheShippedProfileReads) {
    std::string error;
    std::ifstream in(std::string(OXBRINE_TEST_ASSETS_DIR) + "/config/ad_network.json");
    // Without the file the parse below would throw, so a missing asset is reported here first.
    ASSERT_TRUE(in);
    const auto p = AdProfile::FromJson(nlohmann::json::parse(in), error);
    EXPECT_TRUE(p.has_value()) << error;
}

}  // namespace
