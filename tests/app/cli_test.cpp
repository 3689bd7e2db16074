// The executable's contract: flags, exit codes and the summary line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/harness.hpp"
#include "support/process.hpp"

namespace {

using Result = oxtest::ProcessResult;

// The environment prefix goes before the game's path (e.g. "env -u DISPLAY").
Result run(const std::string& args, const std::string& env = "") {
    // The game's output and exit status come back together, so a test can show the output when the
    // status is wrong.
    return oxtest::runGame(args, false, env);
}

// Parses from the last opening brace, so the summary has to be flat and come last. Output without
// a brace throws, so the tests check the exit status before they call this.
nlohmann::json summary(const Result& r) {
    const auto line = r.out.substr(r.out.rfind('{'));
    return nlohmann::json::parse(line);
}

// Game figures only: the timings differ from run to run.
nlohmann::json figures(nlohmann::json j) {
    // The argument is a copy, so the caller's summary keeps its timings.
    j.erase("msPerFrame");
    j.erase("p99FrameMs");
    return j;
}

}  // namespace

TEST(CommandLine, AHeadlessRunPrintsTheSummaryWithTheStartLayoutOnTheField) {
    const std::string dir = oxtest::makeTempDir("cli");
    const Result r = run("--headless --frames 300 --seed 1 --summary --data-dir " + dir);
    ASSERT_EQ(r.status, 0) << r.out;
    const auto j = summary(r);
    for (const char* key : {"frames", "shots", "merges", "score", "best", "level", "state", "cubes",
                            "maxCube", "msPerFrame", "p99FrameMs"})
        EXPECT_TRUE(j.contains(key)) << key;
    EXPECT_EQ(j["frames"], 300);
    // Nothing presses the field in this run, so the game is still waiting to start after 300
    // frames.
    EXPECT_EQ(j["state"], "Before");
    EXPECT_GE(j["cubes"].get<int>(), 4) << "the start layout's cubes";
    std::filesystem::remove_all(dir);
}

TEST(CommandLine, TheSameSeedGivesTheSameGame) {
    // Two directories, because a second run in the first one would load the progress saved there
    // and start from another state.
    const std::string a = oxtest::makeTempDir("cli-a"), b = oxtest::makeTempDir("cli-b");
    const Result ra = run("--headless --frames 200 --seed 5 --summary --data-dir " + a);
    const Result rb = run("--headless --frames 200 --seed 5 --summary --data-dir " + b);
    ASSERT_EQ(ra.status, 0);
    ASSERT_EQ(rb.status, 0);
    EXPECT_EQ(figures(summary(ra)), figures(summary(rb)));
    std::filesystem::remove_all(a);
    std::filesystem::remove_all(b);
}

TEST(CommandLine, BadFlagsAndAMissingDisplayExitWithStatusTwo) {
    // The value is missing altogether; the lines below try an unknown flag, a negative count and
    // an unknown quality.
    EXPECT_EQ(run("--frames").status, 2);
    EXPECT_EQ(run("--no-such-flag").status, 2);
    EXPECT_EQ(run("--frames -3 --headless").status, 2);
    EXPECT_EQ(run("--quality ultra --headless --frames 1").status, 2);
    EXPECT_EQ(run("--quality low --headless --frames 1").status, 0);  // no window: nothing to draw at a tier
    // Without --headless the game needs a window, and both variables are removed so that neither
    // X11 nor Wayland can be found, even when the tests run on a desktop.
    EXPECT_EQ(run("--frames 1", "env -u DISPLAY -u WAYLAND_DISPLAY").status, 2);
    EXPECT_EQ(run("--help").status, 0);
    EXPECT_EQ(run("--version").status, 0);
}

TEST(CommandLine, BadContentStopsStartUpWithStatusOne) {
    const std::string dir = oxtest::makeTempDir("cli-content");
    // The directory holds nothing but the broken scene file written below. That file's stream sits
    // in its own block, so it is closed before the game reads it.
    std::filesystem::create_directories(dir + "/assets/scenes");
    { std::ofstream(dir + "/assets/scenes/boot.json") << "{ not json"; }
    const Result r = run("--headless --frames 5 --assets " + dir + "/assets --data-dir " + dir + "/data");
    EXPECT_EQ(r.status, 1);
    std::filesystem::remove_all(dir);
}

TEST(CommandLine, ARemoteSettingsSourceThatHangsOrNeverEndsDoesNotHoldTheGame) {
    const std::string dir = oxtest::makeTempDir("cli-remote");
    const std::string fifo = dir + "/fifo";
    // A named pipe gives a reader no end of file while someone holds it open for writing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Held open for writing and never written: the read can only end by its time cap.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    // Opened for reading and writing, since on Linux a non-blocking open for writing alone fails
    // while the pipe has no reader.
    ASSERT_GE(writer, 0);
    // Status 0 shows that the game finished its frames and left normally although the settings
    // never arrived.
    EXPECT_EQ(run("--headless --frames 30 --remote-settings " + fifo + " --data-dir " + dir).status, 0);
    ::close(writer);

    // The opposite case: this source always has more to give, so only the size cap can end the
    // read. The longer run leaves time for the result to reach the log before the game ends.
    EXPECT_EQ(run("--headless --frames 300 --remote-settings /dev/zero --data-dir " + dir).status, 0);
    std::ifstream log(dir + "/oxbrine.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // The status alone would not show that the source was tried and refused; the log line names
    // both the cap and the fallback to the defaults.
    EXPECT_NE(
        text.find(
            "remote settings: cannot read /dev/zero (larger than 1048576 bytes); defaults stay in force"),
        std::string::npos)
        << text;
    std::filesystem::remove_all(dir);
}
