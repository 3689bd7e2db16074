// Many games in one process: each session owns all it changes, so a game never sees the one before
// it or the one beside it on another thread.
#include "app/session.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "app/autoplayer.hpp"
#include "engine/log/log.hpp"
#include "engine/registry/registry.hpp"
#include "game/core/run_stats.hpp"
#include "services/attribution.hpp"
#include "support/harness.hpp"

namespace {

using oxbrine::app::AutoPlayer;
using oxbrine::app::Session;
using oxbrine::app::SessionConfig;

// Remote settings come from a file among the test assets, so every session gets the same answers.
// The directory is the caller's to create and remove.
SessionConfig configFor(const std::string& dir, uint64_t seed) {
    return {OXBRINE_TEST_ASSETS_DIR, dir, seed, false,
            std::string(OXBRINE_TEST_ASSETS_DIR) + "/config/remote_settings.json"};
}

// The summary's game figures (no timings) after `frames` autoplayed frames in a fresh data directory.
std::string autoplayFigures(uint64_t seed, int frames) {
    const std::string dir = oxtest::makeTempDir("session");
    std::string figures;
    {
        // The inner block ends the session before its data directory is removed. One seed feeds
        // both the game and the autoplayer, so the figures depend on the seed and the frame count.
        // Zeros stand in for the timings, which would differ between equal games.
        Session session(configFor(dir, seed), std::make_unique<engine::HeadlessBackend>());
        session.engine().setPointerSource(AutoPlayer(seed));
        session.runFrames(frames);
        figures = session.summaryJson(frames, 0.0, 0.0);
    }
    std::filesystem::remove_all(dir);
    return figures;
}

// The same figures from a fresh process running the real executable.
std::string freshProcessFigures(uint64_t seed, int frames) {
    const std::string dir = oxtest::makeTempDir("session-exe");
    // Only standard output is read; log lines on standard error are dropped so they cannot mix
    // with the summary.
    const std::string cmd = std::string(OXBRINE_BINARY) + " --headless --autoplay --summary --frames " +
                            std::to_string(frames) + " --seed " + std::to_string(seed) + " --data-dir " +
                            dir + " 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        std::array<char, 4096> buf{};
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
        // Waits for the process to end, so the directory is no longer in use when it is removed.
        pclose(p);
    }
    std::filesystem::remove_all(dir);
    auto j = nlohmann::json::parse(out.substr(out.rfind('{')), nullptr, false);
    if (j.is_discarded()) return "unreadable: " + out;
    // The timings are set to zero and not erased, to match the zeros that autoplayFigures passes
    // to summaryJson.
    j["msPerFrame"] = 0.0;
    j["p99FrameMs"] = 0.0;
    return j.dump();
}

// Brings a session's summary into the form freshProcessFigures returns. Parsing and dumping again
// evens out key order and number format, which a direct text comparison would trip over.
std::string normalised(const std::string& summary) {
    auto j = nlohmann::json::parse(summary);
    j["msPerFrame"] = 0.0;
    j["p99FrameMs"] = 0.0;
    return j.dump();
}

// The log is silenced outside any session, so TearDown turns it on again for tests that run later
// in the same process.
class ManySessions : public ::testing::Test {
protected:
    void SetUp() override { engine::log::setQuiet(true); }
    void TearDown() override { engine::log::setQuiet(false); }
};

TEST_F(ManySessions, ASessionEndedAfterItsBootFrameLeavesTheNextOneAsFreshAsANewProcess) {
    const std::string first = oxtest::makeTempDir("session-first");
    {
        Session boot(configFor(first, 5), std::make_unique<engine::HeadlessBackend>());
        boot.runFrame();  // the attribution service is still waiting for remote settings
    }
    std::filesystem::remove_all(first);

    const std::string dir = oxtest::makeTempDir("session-second");
    {
        Session second(configFor(dir, 5), std::make_unique<engine::HeadlessBackend>());
        // It connects once the remote settings answer, which the fetch thread decides, not a frame count.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The registry is asked without naming a session, and answers for the one alive on this
        // thread. Frames keep running because the answer is taken up there; the deadline turns a
        // service that never connects into a failure instead of a hang.
        while (!engine::Registry::Get<services::Attribution>() && std::chrono::steady_clock::now() < giveUp)
            second.runFrame();
        const auto* attribution = engine::Registry::Get<services::Attribution>();
        ASSERT_NE(attribution, nullptr) << "the attribution service connects in the second session too";
        // Exactly one connect: the session ended while waiting must neither block this one nor add
        // a connect to it.
        EXPECT_EQ(attribution->connects(), 1);
    }
    std::filesystem::remove_all(dir);

    // By now two sessions have lived and ended in this process. Anything they left behind would
    // show as a difference from a process that never had them.
    EXPECT_EQ(normalised(autoplayFigures(5, 1500)), freshProcessFigures(5, 1500));
}

TEST_F(ManySessions, TwoGamesOnTwoThreadsEachPlayAsTheyDoAlone) {
    constexpr int kFrames = 1500;
    const std::string aloneA = autoplayFigures(3, kFrames);
    const std::string aloneB = autoplayFigures(4, kFrames);
    // If both seeds gave the same figures, a mix-up between the threads could not be seen. The
    // next check rules out games in which nothing was played.
    ASSERT_NE(aloneA, aloneB) << "two seeds, two games";
    ASSERT_GT(nlohmann::json::parse(aloneA)["shots"].get<int>(), 0);

    std::string besideA, besideB;
    // Each thread creates, runs and destroys its own session inside autoplayFigures. The results
    // are separate strings, read only after both joins, so they need no lock.
    std::thread a([&] { besideA = autoplayFigures(3, kFrames); });
    std::thread b([&] { besideB = autoplayFigures(4, kFrames); });
    a.join();
    b.join();
    EXPECT_EQ(besideA, aloneA);
    EXPECT_EQ(besideB, aloneB);
}

TEST_F(ManySessions, TwoGamesOnOneThreadKeepTheirOwnState) {
    oxtest::Game first(1), second(2);
    first.startLevel();
    second.startLevel();
    ASSERT_NE(first.rt(), nullptr);
    ASSERT_NE(second.rt(), nullptr);
    EXPECT_NE(first.rt(), second.rt());
    {
        // RunStats::Get() takes no session; it answers for the context in scope. The block closes
        // the first game's scope before the second's opens, and the 7 written in one must not
        // appear in the other.
        engine::ContextScope scope(first.session->engine().context());
        Oxbrine::RunStats::Get().Shots = 7;
    }
    engine::ContextScope scope(second.session->engine().context());
    EXPECT_EQ(Oxbrine::RunStats::Get().Shots, 0);
}

}  // namespace
