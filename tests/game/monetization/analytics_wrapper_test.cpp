// Events as the analytics service and the social SDK write them: every operation's format, the social
// half only once that SDK is up, no parameter carried from one ad event to the next, and the level
// events of a real autoplayed run.
#include "game/monetization/analytics_wrapper.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/context.hpp"
#include "services/analytics_service.hpp"
#include "services/data_directory.hpp"
#include "services/social_sdk.hpp"
#include "support/harness.hpp"

namespace {

using nlohmann::json;
using Oxbrine::Wrappers::AnalyticsWrapper;

// Reads the whole file afresh, one JSON value per line. A missing file gives an empty list. The
// parser is told not to throw: a bad line fails the check but is still added, so the sizes keep
// matching the number of lines.
std::vector<json> readEvents(const std::string& path) {
    std::vector<json> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        json j = json::parse(line, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << "every line parses: " << line;
        out.push_back(std::move(j));
    }
    return out;
}

// Gives each test an empty directory, so the line counts start at 0 and `a[0]` is the test's own
// first event. The services must be pointed there before anything is sent.
class Events : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = oxtest::makeTempDir("events");
        services::setDataDirectory(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // A snapshot of the file at the time of the call. Read it again after sending another event,
    // since an earlier result doesn't grow.
    std::vector<json> analytics() { return readEvents(dir_ + "/" + services::AnalyticsService::kFileName); }
    std::vector<json> social() { return readEvents(dir_ + "/" + services::SocialSdk::kFileName); }

    engine::Context context_;
    std::string dir_;
};

TEST_F(Events, LevelStartThreeReportsLevel3AndTheLevelAchievedEvent) {
    services::SocialSdk::Init();
    AnalyticsWrapper::LogLevelStart(3);
    const auto a = analytics();
    // ASSERT rather than EXPECT, because the next lines index into the list and must not run when
    // it is empty.
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0]["name"], "progression");
    // Compares the whole object, so an extra parameter fails as much as a missing one. The
    // analytics half carries the level inside a text, "Level3", while the social half carries the
    // number 3.
    EXPECT_EQ(a[0]["params"], (json{{"status", "start"}, {"progression", "Level3"}}));
    const auto s = social();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0]["name"], "fb_mobile_level_achieved");
    EXPECT_EQ(s[0]["params"], (json{{"fb_level", 3}}));
    // The key must be absent, not zero, for an event that has no value to sum.
    EXPECT_FALSE(s[0].contains("valueToSum"));
    EXPECT_TRUE(s[0]["time"].is_number_integer());
    // The file is read a second time here, and the session id must come out the same.
    EXPECT_EQ(s[0]["session"], social()[0]["session"]);
    EXPECT_FALSE(a[0]["session"].get<std::string>().empty());
}

TEST_F(Events, BeforeTheSocialSdkIsUpOnlyTheAnalyticsHalfIsSent) {
    AnalyticsWrapper::InterstitialFailed("Interstitial", "Not Ready");
    AnalyticsWrapper::LogLevelFail(2);
    const auto a = analytics();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0]["name"], "ad");
    // The reason "Not Ready" appears nowhere in the analytics half. Only the social half carries
    // it, as the check after Init shows.
    EXPECT_EQ(a[0]["params"], (json{{"action", "failed_show"},
                                    {"type", "interstitial"},
                                    {"sdk", "IronSource"},
                                    {"placement", "Interstitial"}}));
    // The file itself must not exist. An empty one would mean that the SDK had already been
    // writing.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/" + services::SocialSdk::kFileName))
        << "nothing queued either";

    // Brought up halfway through on purpose: the same call now reaches both files, while the two
    // calls made before it must not turn up late.
    services::SocialSdk::Init();
    AnalyticsWrapper::InterstitialFailed("Interstitial", "Not Ready");
    EXPECT_EQ(analytics().size(), 3u);
    // One line and not three. Had the earlier events been queued, Init or the next event would
    // have written them as well.
    ASSERT_EQ(social().size(), 1u) << "the earlier events stay dropped";
    EXPECT_EQ(social()[0]["params"],
              (json{{"AdUnit", "Interstitial"}, {"Action", "Failed"}, {"Reason", "Not Ready"}}));
}

TEST_F(Events, TwoAdEventsInARowEachCarryOnlyTheirOwnParameters) {
    services::SocialSdk::Init();
    // The event with the most parameters goes first. If the parameters were kept in something
    // shared, its Reason and Placement would show up in the banner event that follows.
    AnalyticsWrapper::RewardedVideoFailed("RV", "BombButton", "no fill");
    AnalyticsWrapper::BannerClicked("Banner");
    const auto s = social();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(
        s[0]["params"],
        (json{{"AdUnit", "RV"}, {"Action", "Failed"}, {"Reason", "no fill"}, {"Placement", "BombButton"}}));
    EXPECT_EQ(s[1]["name"], "Banner");
    EXPECT_EQ(s[1]["params"], (json{{"AdUnit", "Banner"}, {"Action", "Clicked"}}));
}

TEST_F(Events, EveryOperationSendsItsAnalyticsEventAndItsSocialEvent) {
    services::SocialSdk::Init();
    // One call with the event expected in each file. `analytics` holds just the name and the
    // parameters, because the time and session of a line differ from run to run.
    struct Case {
        const char* what;
        std::function<void()> call;
        json analytics;  // name and params
        const char* socialName;
        json socialParams;
        // Empty means that the line must have no such key at all; only the survey event with an
        // amount sets it.
        std::optional<float> valueToSum;
    };
    // The analytics half puts the ad unit under "placement". For a video shown at "OnMerge" with
    // unit "V1" it says "V1", and the social half alone tells where in the game the video was
    // offered.
    auto adEvent = [](const char* action, const char* type, const char* placement) {
        return json{{"name", "ad"},
                    {"params",
                     {{"action", action}, {"type", type}, {"sdk", "IronSource"}, {"placement", placement}}}};
    };
    // Takes the finished name, so that each row spells out the text it expects. The rows include
    // level 0 and the two-digit 12, which must come out as "Level0" and "Level12" with no padding
    // or shift.
    auto progression = [](const char* status, const char* name) {
        return json{{"name", "progression"}, {"params", {{"status", status}, {"progression", name}}}};
    };
    const std::vector<Case> cases = {
        {"level start",
         [] { AnalyticsWrapper::LogLevelStart(1); },
         progression("start", "Level1"),
         "fb_mobile_level_achieved",
         {{"fb_level", 1}},
         {}},
        {"level fail",
         [] { AnalyticsWrapper::LogLevelFail(12); },
         progression("fail", "Level12"),
         "FailedLevel",
         {{"fb_level", 12}},
         {}},
        {"level win",
         [] { AnalyticsWrapper::LogLevelWin(0); },
         progression("complete", "Level0"),
         "CompletedLevel",
         {{"fb_level", 0}},
         {}},
        {"interstitial request",
         [] { AnalyticsWrapper::InterstitialRequest("I1"); },
         adEvent("request", "interstitial", "I1"),
         "Interstitial",
         {{"AdUnit", "I1"}, {"Action", "Request"}},
         {}},
        {"interstitial loaded",
         [] { AnalyticsWrapper::InterstitialLoaded("I1"); },
         adEvent("loaded", "interstitial", "I1"),
         "Interstitial",
         {{"AdUnit", "I1"}, {"Action", "Loaded"}},
         {}},
        {"interstitial show",
         [] { AnalyticsWrapper::ShowInterstitial("I1"); },
         adEvent("show", "interstitial", "I1"),
         "Interstitial",
         {{"AdUnit", "I1"}, {"Action", "Show"}},
         {}},
        {"interstitial failed",
         [] { AnalyticsWrapper::InterstitialFailed("I1", "timeout"); },
         adEvent("failed_show", "interstitial", "I1"),
         "Interstitial",
         {{"AdUnit", "I1"}, {"Action", "Failed"}, {"Reason", "timeout"}},
         {}},
        {"video request",
         [] { AnalyticsWrapper::RewardedVideoRequest("V1"); },
         adEvent("request", "rewarded_video", "V1"),
         "RV",
         {{"AdUnit", "V1"}, {"Action", "Request"}},
         {}},
        {"video loaded",
         [] { AnalyticsWrapper::RewardedVideoLoaded("V1"); },
         adEvent("loaded", "rewarded_video", "V1"),
         "RV",
         {{"AdUnit", "V1"}, {"Action", "Loaded"}},
         {}},
        {"video show",
         [] { AnalyticsWrapper::RewardedVideoStartShow("V1", "OnMerge"); },
         adEvent("show", "rewarded_video", "V1"),
         "RV",
         {{"AdUnit", "V1"}, {"Action", "Show"}, {"Placement", "OnMerge"}},
         {}},
        {"video award",
         [] { AnalyticsWrapper::RewardedVideoReceiveAward("V1", "RampButton"); },
         adEvent("reward_received", "rewarded_video", "V1"),
         "RV",
         {{"AdUnit", "V1"}, {"Action", "AwardReceived"}, {"Placement", "RampButton"}},
         {}},
        {"video failed",
         [] { AnalyticsWrapper::RewardedVideoFailed("V1", "UnlockSkin", "closed"); },
         adEvent("failed_show", "rewarded_video", "V1"),
         "RV",
         {{"AdUnit", "V1"}, {"Action", "Failed"}, {"Reason", "closed"}, {"Placement", "UnlockSkin"}},
         {}},
        {"banner request",
         [] { AnalyticsWrapper::BannerRequest("B1"); },
         adEvent("request", "banner", "B1"),
         "Banner",
         {{"AdUnit", "B1"}, {"Action", "Request"}},
         {}},
        {"banner clicked",
         [] { AnalyticsWrapper::BannerClicked("B1"); },
         adEvent("clicked", "banner", "B1"),
         "Banner",
         {{"AdUnit", "B1"}, {"Action", "Clicked"}},
         {}},
        {"banner failed",
         [] { AnalyticsWrapper::BannerFailed("B1", "no fill"); },
         adEvent("failed_show", "banner", "B1"),
         "Banner",
         {{"AdUnit", "B1"}, {"Reason", "no fill"}, {"Action", "Failed"}},
         {}},
        {"survey", [] { AnalyticsWrapper::GiveForSurvey("Start", 2.5f); },
         json{{"name", "design"}, {"params", {{"event", "GiveForSurveySuccessStart"}, {"value", 2.5}}}},
         "GiveForSurveySuccessStart", json::object(), 2.5f},
        {"survey fail",
         [] { AnalyticsWrapper::GiveForSurveyFail("Start"); },
         json{{"name", "design"}, {"params", {{"event", "GiveForSurveyFailStart"}}}},
         "GiveForSurveyFailStart",
         json::object(),
         {}},
    };
    // All rows write to the same two files, so the row with index i must be line i in both. A new
    // row can go anywhere in the table, but its call has to write exactly one line to each file.
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        c.call();
        const auto a = analytics();
        const auto s = social();
        // Checked after every call, so a call that writes nothing or writes twice is caught at its
        // own row and doesn't shift the rows after it.
        ASSERT_EQ(a.size(), i + 1);
        ASSERT_EQ(s.size(), i + 1);
        EXPECT_EQ(a[i]["name"], c.analytics["name"]);
        // The survey amount is 2.5 because a float holds it exactly, so it equals the 2.5 read
        // back as a double. A value such as 0.1f would not compare equal here.
        EXPECT_EQ(a[i]["params"], c.analytics["params"]);
        EXPECT_EQ(s[i]["name"], c.socialName);
        EXPECT_EQ(s[i]["params"], c.socialParams);
        // The key is looked up only when a value is expected. Otherwise the test is that it is
        // missing.
        if (c.valueToSum)
            EXPECT_FLOAT_EQ(s[i]["valueToSum"].get<float>(), *c.valueToSum);
        else
            EXPECT_FALSE(s[i].contains("valueToSum"));
    }
}

// The level events of a real run: the executable autoplays 200 shots, and each state change it logs has
// its one progression line and one social line.
TEST(EventFiles, AnAutoplayedRunWritesOneParseableLineForEachLevelEvent) {
    const std::string dir = oxtest::makeTempDir("events-run");
    // A fixed seed and a fixed number of shots. The expected counts still aren't written down:
    // they are taken from the run's own log, so a change in play doesn't break the test.
    const std::string cmd = std::string(OXBRINE_BINARY) +
                            " --headless --autoplay --shots 200 --seed 3 --data-dir " + dir +
                            " >/dev/null 2>&1";
    const int st = std::system(cmd.c_str());
    // std::system returns a wait status, not an exit code. It has to be tested for a normal exit
    // before the code is taken out of it.
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);

    // A repeated Lose or Win request is logged but absorbed: no second entry, no second event.
    std::map<std::string, int> states;
    // The last state logged, whatever it was. Other log lines are skipped without touching it, so
    // a repeat is recognised even with lines in between.
    std::string previous;
    std::ifstream log(dir + "/oxbrine.log");
    for (std::string line; std::getline(log, line);) {
        const auto at = line.find("new state: ");
        if (at == std::string::npos) continue;
        // 11 is the length of "new state: ", which leaves just the state's name.
        const std::string state = line.substr(at + 11);
        // Playing, Lose, Lose, Playing counts as Playing 2 and Lose 1. A repeated Playing does
        // count, since only Lose and Win are absorbed.
        if (!(state == previous && (state == "Lose" || state == "Win"))) ++states[state];
        previous = state;
    }
    // Without at least one level start, the comparisons below could all pass as 0 = 0.
    ASSERT_GE(states["Playing"], 1);

    // Reading a key that was never counted gives 0, so a run without a win compares 0 with 0 and
    // needs no special case.
    std::map<std::string, int> progression, socialNames;
    for (const json& e : readEvents(dir + "/" + services::AnalyticsService::kFileName))
        if (e["name"] == "progression") {
            ++progression[e["params"]["status"].get<std::string>()];
            // rfind with position 0 can match only at the start of the text, which makes this a
            // test for the prefix.
            EXPECT_EQ(e["params"]["progression"].get<std::string>().rfind("Level", 0), 0u);
        }
    for (const json& e : readEvents(dir + "/" + services::SocialSdk::kFileName))
        ++socialNames[e["name"].get<std::string>()];
    // Equality in both directions: a state without an event fails, and so does an event sent twice
    // for one state.
    EXPECT_EQ(progression["start"], states["Playing"]);
    EXPECT_EQ(progression["fail"], states["Lose"]);
    EXPECT_EQ(progression["complete"], states["Win"]);
    // The social file may hold other events, such as those of ads. They are counted under their
    // own names and don't disturb these three.
    EXPECT_EQ(socialNames["fb_mobile_level_achieved"], states["Playing"]);
    EXPECT_EQ(socialNames["FailedLevel"], states["Lose"]);
    EXPECT_EQ(socialNames["CompletedLevel"], states["Win"]);
    std::filesystem::remove_all(dir);
}

}  // namespace
