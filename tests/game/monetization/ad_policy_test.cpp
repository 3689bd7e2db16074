// When the game plays ads nobody asked for: the timer, new cubes with the configured number, the next
// level; the remote switches; and the power-up pads' rewarded videos.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/core/helper.hpp"
#include "game/flow/power_up_button.hpp"
#include "monetization/ads.hpp"

using namespace Oxbrine;
using services::AdNetwork;

namespace {

// Remote settings text. AdGame writes it to a file before the boot and points the remote settings
// there, so a test passes it to the constructor, not later. A switch left out of the text keeps
// its default.
constexpr const char* kTimerOn = R"({"PlayInterstitialAfterTimer": true})";
constexpr const char* kRewardedInstead = R"({"PlayRewardedVideoInsteadOfInterstitial": true})";

// Builds a field with two equal cubes placed evenly about x = 0. `apart` is the distance between
// their centres: 3.0 puts them at x = -1.5 and 1.5, out of each other's reach, while 1.2 leaves a
// short gap that a push can close.
FieldState twoCubesOf(int32_t number, float apart) {
    return oxtest::fieldOf({{CubeType::None, number, {-apart / 2, 0.51f, 2.0f}, {}},
                            {CubeType::None, number, {apart / 2, 0.51f, 2.0f}, {}}},
                           {CubeType::None, 2, {}, {}});
}

// The press and the release each get a frame of their own, so the game sees both edges. With both
// set before a single frame the press would be lost. The position goes in first because the press
// is judged where the pointer is.
void pressAt(oxtest::Game& g, glm::vec2 at) {
    g.pointer.position = at;
    g.pointer.held = true;
    g.frame();
    g.pointer.held = false;
    g.frame();
}

}  // namespace

TEST(AdPolicy, WithoutRemoteValuesTheTimerNeverPlaysAndTheTriggersShowInterstitials) {
    oxtest::AdGame g(oxtest::profileWith(1.0, 0.5));
    g.start();
    // Far past the 45 s cool-down, so the cool-down can't be what keeps the timer quiet below.
    g.realtime = 1000.0;
    oxtest::startPlaying(g);
    // A video is ready too, so the zero rewarded shows at the end come from the choice of path and
    // not from an empty network.
    ASSERT_TRUE(g.waitForRewarded());
    g.framesFor(5.0);
    EXPECT_FALSE(g.logged("Play interstitial"));
    EXPECT_EQ(g.asked().interstitialShows, 0);
    Helper::LoadLevel(true);
    EXPECT_EQ(g.asked().interstitialShows, 1) << "the level-load trigger takes the interstitial path";
    EXPECT_EQ(g.asked().rewardedShows, 0);
}

TEST(AdPolicy, TheTimerShowsAnInterstitialOnceTheCoolDownIsOverAndWaitsForTheNext) {
    oxtest::AdGame g(oxtest::profileWith(1.0, 0.5), kTimerOn);
    g.start();
    oxtest::startPlaying(g);
    ASSERT_TRUE(g.waitForInterstitial());
    // Real time moves only when the test sets it, while game time runs with the frames. Here the
    // timer gets 2 s of frames but the cool-down stays half a second short of 45.
    g.realtime = 44.5;
    g.framesFor(2.0);
    EXPECT_FALSE(g.logged("Play interstitial")) << "cool-down not over";
    // Exactly 45 s is enough. One frame will do, because the timer was already due and was held
    // back by the cool-down alone.
    g.realtime = 45.0;
    g.frame();
    EXPECT_EQ(g.countLogged("Play interstitial"), 1);
    EXPECT_EQ(g.asked().interstitialShows, 1);
    // Real time stands at 45 here, so the next show can't come before 90. The 8 s of frames also
    // let the first ad close and the next one load, which the second show needs.
    g.framesFor(8.0);
    EXPECT_EQ(g.countLogged("Play interstitial"), 1) << "the ad restarted the cool-down";
    g.realtime = 90.0;
    g.frame();
    EXPECT_EQ(g.countLogged("Play interstitial"), 2);
    EXPECT_EQ(g.asked().interstitialShows, 2);
}

TEST(AdPolicy, TheTimerPlaysNoInterstitialWhileTheGameIsPausedInTheBackground) {
    oxtest::AdGame g(oxtest::profileWith(1.0, 0.5), kTimerOn);
    g.start();
    oxtest::startPlaying(g);
    ASSERT_TRUE(g.waitForInterstitial());
    g.framesFor(3.0);
    auto& backend = static_cast<engine::HeadlessBackend&>(g.session->engine().backend());
    backend.setInBackground(true);
    // With an ad loaded and the cool-down over, the background state is the one thing left to stop
    // the timer.
    g.realtime = 1000.0;  // the cool-down is long over
    g.framesFor(3.0);
    EXPECT_FALSE(g.logged("Play interstitial"));
    EXPECT_EQ(g.asked().interstitialShows, 0);
    backend.setInBackground(false);
    g.frame();
    // Exactly one attempt after one frame: the time spent in the background doesn't come back as a
    // burst of ads.
    EXPECT_EQ(g.countLogged("Play interstitial"), 1) << "back in front, the timer plays it";
}

TEST(AdPolicy, ThirtySecondsInTheStartStateGiveAboutTwentyNineNotReadyInARow) {
    // A fill rate of 0 means no interstitial ever loads. An attempt then fails without starting a
    // cool-down, so the attempts can be counted one by one.
    oxtest::AdGame g(oxtest::profileWith(0.0, 1.0), kTimerOn);
    g.start();
    g.realtime = 1000.0;
    g.framesFor(30.0);
    // Thirty seconds go by before play starts. The timer adds them up but makes no attempt in this
    // state, hence no reports yet.
    ASSERT_EQ(g.state(), State::Before);
    EXPECT_EQ(g.reports("Interstitial Failed Not Ready"), 0);
    oxtest::startPlaying(g);
    // One attempt in each frame until the surplus is spent.
    int attempts = g.countLogged("Play interstitial");
    // Stops at the first frame that adds no attempt, which is when the stored seconds are used up.
    // The limit of 120 frames leaves room for about 30 attempts and ends the loop if they never
    // stop.
    for (int i = 0; i < 120; ++i) {
        g.frame();
        const int now = g.countLogged("Play interstitial");
        if (now == attempts) break;
        attempts = now;
    }
    // The timer adds up from the game scene's first frame, also while the boot waits for the remote
    // settings (a wait that depends on the fetch thread), so the count follows the game time gone by.
    const double elapsed = g.session->engine().context().clock().time;
    EXPECT_GE(elapsed, 30.0);
    // With 31.4 s elapsed, 29 to 31 attempts pass. The slack of two covers the part of the boot
    // that comes before the timer's first frame and the unfinished last second.
    EXPECT_GE(attempts, int(elapsed) - 2);
    EXPECT_LE(attempts, int(elapsed));
    EXPECT_EQ(g.reports("Interstitial Failed Not Ready"), attempts);
    g.framesFor(3.0);
    // Three seconds at one attempt per second give 3, or 2 when the last one falls just past the
    // end of the window.
    const int later = g.countLogged("Play interstitial") - attempts;
    EXPECT_GE(later, 2) << "then one attempt per second again";
    EXPECT_LE(later, 3) << "then one attempt per second again";
}

TEST(AdPolicy, TwoRebuiltCubesOfTheNumberGiveTwoAttemptsAndTheSecondMeetsTheCoolDown) {
    {
        oxtest::AdGame g(oxtest::profileWith(0.0));
        g.realtime = 1000.0;
        // Stored before the level starts, because the level start rebuilds its cubes from this
        // state.
        Progress::SetFieldState(twoCubesOf(128, 3.0f));
        g.startLevel();
        // Both cubes try and both fail. A failed attempt doesn't start the cool-down, so the first
        // leaves the second free to try.
        EXPECT_EQ(g.reports("Interstitial Failed Not Ready"), 2);
    }
    {
        oxtest::AdGame g(oxtest::profileWith(1.0, 0.5));
        g.start();
        ASSERT_TRUE(g.waitForInterstitial());
        g.realtime = 1000.0;
        Progress::SetFieldState(twoCubesOf(128, 3.0f));
        // Loaded with false, so the level-load trigger stays out and the one show below comes from
        // the cubes.
        Helper::LoadLevel(false);
        g.frames(3);
        EXPECT_EQ(g.asked().interstitialShows, 1);
        // The second cube is stopped by the cool-down that the first one's ad started. That check
        // comes before the readiness check, so no failure is reported either.
        EXPECT_EQ(g.reports("Interstitial Failed Not Ready"), 0);
    }
}

TEST(AdPolicy, AMergeThatReachesTheNumberTriggersNothing) {
    // Nothing ever fills and the cool-down is long over, so an interstitial trigger would leave a
    // "Not Ready" report that can be counted.
    oxtest::AdGame g(oxtest::profileWith(0.0));
    g.realtime = 1000.0;
    Progress::SetFieldState(twoCubesOf(64, 1.2f));
    g.startLevel();
    // Counted after the load, so that a report from building the level isn't blamed on the merge.
    const int before = g.reports("Interstitial Failed Not Ready");
    ecs::Entity left = g.cubes().front();
    // Looks for the cube with the smallest x instead of trusting the order of the list, since
    // pushing the right-hand cube to the right would drive the two apart.
    for (ecs::Entity e : g.cubes())
        if (g.world().get<Cube>(e).view->transform().position().x <
            g.world().get<Cube>(left).view->transform().position().x)
            left = e;
    g.world().get<Cube>(left).view->Body->setVelocity({3.0f, 0.0f, 0.0f});
    bool reached = false;
    // Up to 180 frames, 3 s of game time, for the two 64s to meet and become a 128.
    for (int i = 0; i < 180 && !reached; ++i) {
        g.frame();
        for (ecs::Entity e : g.cubes()) reached = reached || g.numberOf(e) == 128;
    }
    ASSERT_TRUE(reached);
    // One more second, so that a trigger that comes late would still be caught.
    g.framesFor(1.0);
    EXPECT_EQ(g.reports("Interstitial Failed Not Ready"), before);
    EXPECT_EQ(g.asked().interstitialShows + g.asked().rewardedShows, 0);
}

TEST(AdPolicy, TheRewardedPathIgnoresTheCoolDownAndNoAds) {
    oxtest::AdGame g(oxtest::profileWith(1.0, 0.5), kRewardedInstead);
    g.start();
    ASSERT_TRUE(g.waitForRewarded());
    g.ads().NoAds = true;
    // Real time 1.0 and NoAds would each stop an interstitial, so a show here can only have taken
    // the rewarded path.
    g.realtime = 1.0;
    Helper::LoadLevel(true);
    EXPECT_EQ(g.asked().rewardedShows, 1);
    EXPECT_EQ(g.reports("RV Show OnLevelLoad"), 1);
    EXPECT_EQ(g.asked().interstitialShows, 0);
    // Lets the first video end, since the next can't load and play while it is on screen. Real
    // time stays at 1.0 throughout.
    g.framesFor(AdNetwork::Profile().rewarded.showDuration + 0.2);
    ASSERT_TRUE(g.waitForRewarded());
    Helper::LoadLevel(true);
    EXPECT_EQ(g.asked().rewardedShows, 2) << "again, within the cool-down the first video started";

    // With no video available the interstitial path is taken, and NoAds stops it.
    services::AdProfile p = AdNetwork::Profile();
    // The changed profile applies to later loads. The wait below covers the rest of the playing
    // video and one more load, which now comes back empty.
    p.rewarded.fillRate = 0.0;
    AdNetwork::SetProfile(p);
    g.framesFor(p.rewarded.showDuration + p.rewarded.loadDelay + 0.5);
    ASSERT_FALSE(g.ads().HasRewarded());
    // The cool-down is over again, which leaves NoAds as the reason why no interstitial is shown.
    g.realtime = 1000.0;
    Helper::LoadLevel(true);
    EXPECT_EQ(g.asked().rewardedShows, 2);
    EXPECT_EQ(g.asked().interstitialShows, 0);
}

TEST(PowerUpPads, AnEmptyStockOffersAVideoWhoseRewardFillsIt) {
    const struct {
        const char* name;
        bool bomb;
        // The stock after one video: a bomb video gives 1, a ramp video gives 3.
        int reward;
    } cases[] = {{"bomb", true, 1}, {"ramp", false, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        oxtest::AdGame g;
        // Set before the boot, so that the pad is already up when play starts; the hierarchy check
        // below depends on it.
        if (c.bomb)
            Progress::SetBombWasGranted(true);
        else
            Progress::SetRampWasGranted(true);
        g.start();
        oxtest::startPlaying(g);
        ASSERT_TRUE(g.waitForRewarded());
        g.frames(2);
        engine::GameObject* pad =
            c.bomb ? &g.scene().BombButton->gameObject() : &g.scene().RampButton->gameObject();
        ASSERT_TRUE(pad->activeInHierarchy());
        // Kept to compare with later: the reward must fill the stock without swapping the cube
        // that waits to be launched.
        const CubeView* launch = g.launchCube();
        pressAt(g, g.screenOf(pad->transform().position()));
        EXPECT_EQ(g.asked().rewardedShows, 1);
        EXPECT_EQ(g.reports(std::string("RV Show ") + (c.bomb ? "BombButton" : "RampButton")), 1);
        // The reward comes when the video ends, not when it starts, so the stock is read after the
        // full duration and a small margin.
        g.framesFor(AdNetwork::Profile().rewarded.showDuration + 0.3);
        EXPECT_EQ(c.bomb ? Progress::BombAmount() : Progress::RampAmount(), c.reward);
        EXPECT_EQ(g.launchCube(), launch) << "nothing is placed until the next press";
        EXPECT_FALSE(g.rt()->Ramp.alive());
    }
}

TEST(AdPolicyRun, AHeadlessAutoplayWithTheTimerOnPlaysInterstitialsAndAnEmptyNetworkOnlyFails) {
    const std::string dir = oxtest::makeTempDir("adrun");
    std::ofstream(dir + "/remote.json") << R"({"PlayInterstitialAfterTimer": true, "InterstitialTime": 20})";
    std::ofstream(dir + "/empty.json") << R"({"interstitial": {"fillRate": 0}, "rewarded": {"fillRate": 0},
                                              "banner": {"fillRate": 0}})";
    // Runs the real executable and returns its exit status with its log text. Each run needs its
    // own data directory, or the second would read the first one's log. An empty `profile` leaves
    // the network at its defaults.
    auto run = [&](const std::string& profile, const std::string& data, int shots) {
        std::filesystem::create_directories(data);
        const std::string cmd = std::string(OXBRINE_BINARY) + " --headless --autoplay --seed 3 --shots " +
                                std::to_string(shots) + " --remote-settings " + dir +
                                "/remote.json --data-dir " + data +
                                (profile.empty() ? "" : " --ad-network " + profile) + " >/dev/null 2>&1";
        const int status = std::system(cmd.c_str());
        std::ifstream in(data + "/oxbrine.log");
        std::stringstream ss;
        ss << in.rdbuf();
        return std::make_pair(status, ss.str());
    };
    auto count = [](const std::string& text, const std::string& line) {
        int n = 0;
        // Moves on by one character after each hit, so a line that occurs many times is counted
        // each time.
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
        return n;
    };
    {
        const auto [status, log] = run("", dir + "/full", 300);
        EXPECT_EQ(status, 0);
        // "Play interstitial" marks an attempt by the timer, even one that fails. The analytics
        // line in the next check is what proves that an ad was shown.
        EXPECT_GE(count(log, "Play interstitial"), 1);
        EXPECT_GE(count(log, "analytics: Interstitial Show"), 2);
    }
    {
        const auto [status, log] = run(dir + "/empty.json", dir + "/empty", 60);
        EXPECT_EQ(status, 0);
        // These blocks use EXPECT, so a failed check still lets the test reach the line that
        // removes the directory.
        EXPECT_GE(count(log, "Not Ready"), 1);
        EXPECT_EQ(count(log, "analytics: Interstitial Show"), 0);
    }
    std::filesystem::remove_all(dir);
}

TEST(AdPolicy, TheTimerShowsAtTheRemoteCadence) {
    oxtest::AdGame g(oxtest::profileWith(1.0, 0.5),
                     R"({"PlayInterstitialAfterTimer": true, "InterstitialTime": 20})");
    g.start();
    std::vector<double> shown;
    // Notes the real time of each show. Hooked before play starts so that the first one is
    // recorded too.
    AdNetwork::Events().interstitialShown.add([&] { shown.push_back(g.realtime); });
    oxtest::startPlaying(g);
    // Real time runs with game time here, starting past the first cool-down.
    for (int i = 0; i < 70 * 60; ++i) {
        // 4200 frames of 1/60 s take real time from 20 to just under 90, so shows are due near 20,
        // 40, 60 and 80.
        g.realtime = 20.0 + double(i) / 60.0;
        g.frame();
    }
    // Three shows give two gaps to measure. Without this check the loop below could pass with
    // nothing compared.
    ASSERT_GE(shown.size(), 3u);
    for (size_t i = 1; i < shown.size(); ++i) {
        // The clock is a sum of frame times, so a gap of exactly 20 s may read a hair under it.
        EXPECT_GE(shown[i] - shown[i - 1], 20.0 - 1e-9);
        // 0.2 s is 12 frames, so the show must follow soon after the cool-down ends and may not
        // wait for another full second of the timer.
        EXPECT_LE(shown[i] - shown[i - 1], 20.0 + 0.2);
    }
}
