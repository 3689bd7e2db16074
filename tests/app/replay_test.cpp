// Recordings: a run replays to the same end, a window run replays headless, a recording that cannot be
// played is refused before anything runs, and recent runs stay in a small ring.
#include "app/replay.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/prefs/pref_store.hpp"
#include "support/harness.hpp"
#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;
using oxtest::runGame;

// The summary's game figures, without timings.
std::string figures(const std::string& out) {
    // The summary runs from the last opening brace to the end of the output, so log lines before
    // it don't matter. This holds while the summary is a flat object: a nested one would move the
    // last brace inside it. Parsing with exceptions off yields a discarded value on bad input, and
    // both failure paths return the output itself, so a failed comparison shows what the game
    // printed.
    const auto at = out.rfind('{');
    if (at == std::string::npos) return "no summary in: " + out;
    auto j = nlohmann::json::parse(out.substr(at), nullptr, false);
    if (j.is_discarded()) return "unreadable: " + out;
    // Timings differ from run to run. With them gone, the dump has sorted keys and fixed spacing,
    // so two summaries can be compared as plain text.
    j.erase("msPerFrame");
    j.erase("p99FrameMs");
    return j.dump();
}

// Reads the field a finished run left behind. Failures come back as short marker strings instead
// of failing here, so a caller that compares two results must also check that one of them is a
// real field.
std::string savedField(const std::string& dataDir) {
    engine::PrefStore store;
    if (!store.open(dataDir + "/progress.db").usable()) return "no store";
    return store.getString("Field", "no field");
}

// A file that cannot be opened gives an empty string, so callers check for a size or a count
// before they rely on the bytes.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test works in its own temporary directory. Tapes, data directories and altered copies all
// live below it and go with it in TearDown.
class Replays : public ::testing::Test {
protected:
    void SetUp() override { dir = oxtest::makeTempDir("replay"); }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;

    // Records a headless autoplay into `file`; returns the summary's figures.
    std::string record(const std::string& file, int shots, uint64_t seed, const std::string& data) {
        const auto r = runGame(
            fmt::format("--headless --autoplay --summary --shots {} --seed {} --record {} --data-dir {}",
                        shots, seed, file, data));
        // A fatal assertion cannot be used in a function that returns a value, so a failed run is
        // only noted here and the caller goes on with whatever figures came out.
        EXPECT_EQ(r.status, 0) << r.out;
        return figures(r.out);
    }
};

TEST_F(Replays, ARecordedAutoplayOf300ShotsReplaysToTheSameSummaryAndField) {
    const std::string tape = dir + "/run.oxreplay";
    const std::string played = record(tape, 300, 7, dir + "/played");
    // Shows that the run really reached its 300 shots, so the comparison below is not between two
    // runs that stopped early. The dump puts no space after the colon, which this search relies
    // on.
    ASSERT_NE(played.find("\"shots\":300"), std::string::npos) << played;

    // The replay is given no seed, shot count or autoplay flag, so these have to come from the
    // tape. Its separate data directory makes the field read below its own work and not the
    // recorded run's.
    const auto r = runGame("--headless --summary --replay " + tape + " --data-dir " + dir + "/replayed");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(figures(r.out), played);
    const std::string field = savedField(dir + "/played");
    // The markers of savedField are 8 characters long, so this length rules out two equal failures
    // passing as equal fields.
    EXPECT_GT(field.size(), 20u) << field;
    EXPECT_EQ(savedField(dir + "/replayed"), field);
}

TEST_F(Replays, TheRemoteSettingsOfTheRecordedRunComeBackWithItsReplay) {
    // A source the replay cannot read: its answers are on the tape, with the ad timer they turned on.
    const std::string source = dir + "/remote.json";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // game reads it.
    std::ofstream(source) << R"({"PlayInterstitialAfterTimer": true, "InterstitialTime": 20})";
    const std::string tape = dir + "/timer.oxreplay";
    const auto played =
        runGame(fmt::format("--headless --autoplay --summary --shots 120 --seed 5 "
                            "--remote-settings {} --record {} --data-dir {}/played",
                            source, tape, dir));
    ASSERT_EQ(played.status, 0) << played.out;
    // With the source gone, matching figures can only come from the answers on the tape.
    fs::remove(source);
    const auto r = runGame("--headless --summary --replay " + tape + " --data-dir " + dir + "/replayed");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(figures(r.out), figures(played.out));
    auto count = [](const std::string& log, const std::string& line) {
        size_t n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    };
    const std::string before = slurp(dir + "/played/oxbrine.log"),
                      after = slurp(dir + "/replayed/oxbrine.log");
    // Without this check, a recorded run that showed no ads would match a replay that showed none,
    // and the test would prove nothing.
    ASSERT_GT(count(before, "Play interstitial"), 0u) << "the recorded run played ads by the timer";
    EXPECT_EQ(count(after, "Play interstitial"), count(before, "Play interstitial"));
    EXPECT_EQ(savedField(dir + "/replayed"), savedField(dir + "/played"));
}

TEST_F(Replays, AReplayStartsFromTheRecordedProgressNotFromTheReplayingMachine) {
    // A second run continues the first one's progress and field; its recording must carry them.
    record(dir + "/first.oxreplay", 40, 3, dir + "/played");
    // Both runs share one data directory, so this one starts from what the first left there. Its
    // figures depend on that progress as well as on seed 4.
    const std::string second = record(dir + "/second.oxreplay", 40, 4, dir + "/played");
    const auto r = runGame("--headless --summary --replay " + dir + "/second.oxreplay");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(figures(r.out), second);
}

TEST_F(Replays, AWindowRecordingReplaysHeadlessToTheSameFigures) {
    // The shell returns nonzero when the command is not found. The skip leaves the test at once,
    // so nothing below runs without a virtual display.
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
    const std::string tape = dir + "/window.oxreplay";
    const auto w = runGame(
        "--autoplay --summary --shots 4 --quality low --record " + tape + " --data-dir " + dir + "/played",
        false,
        // SDL's D-Bus buffers outlive the process's leak check; Mesa draws with few threads.
        "env ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 "
        "xvfb-run -a -s '-screen 0 1080x1920x24'");
    ASSERT_EQ(w.status, 0) << w.out;
    // The recording was made with a window and low quality, the replay with neither. Equal figures
    // and fields mean that the course of the game does not depend on drawing.
    const auto r = runGame("--headless --summary --replay " + tape + " --data-dir " + dir + "/replayed");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(figures(r.out), figures(w.out));
    EXPECT_EQ(savedField(dir + "/replayed"), savedField(dir + "/played"));
}

TEST_F(Replays, ARecordingThatCannotBePlayedIsRefusedBeforeAnythingRuns) {
    const std::string good = dir + "/good.oxreplay";
    record(good, 5, 1, dir + "/played");
    const std::string bytes = slurp(good);
    // Keeps the damage below meaningful: half of more than 200 bytes is at least 100, well past
    // the 12 bytes that precede the first chunk.
    ASSERT_GT(bytes.size(), 200u);

    // Another build's recording: the same run with another version in its header.
    oxbrine::app::Tape tape;
    std::string why;
    ASSERT_TRUE(oxbrine::app::loadTape(good, tape, why)) << why;
    {
        // This tape holds a header and a closing record with no play between them. Only the
        // version differs from the good header, so the refusal must be about the version. The
        // block ends the writer before the game opens the file.
        oxbrine::app::TapeWriter writer;
        ASSERT_TRUE(writer.addFile(dir + "/old.oxreplay", why)) << why;
        tape.header.version = "0.0.1";
        writer.begin(tape.header);
        writer.finish(1);
    }
    // The same content but for one number.
    const std::string assets = dir + "/assets";
    fs::copy(OXBRINE_TEST_ASSETS_DIR, assets, fs::copy_options::recursive);
    // A trailing newline leaves the JSON values as they were, so the refusal cannot depend on a
    // setting that changed.
    std::ofstream(assets + "/config/static_data.json", std::ios::app) << "\n";

    // Returns the name it was given, so that a file can be written in the middle of the table's
    // initialiser.
    const auto damaged = [&](const std::string& name, std::string content) {
        std::ofstream(dir + "/" + name, std::ios::binary) << content;
        return name;
    };
    std::string flipped = bytes;
    // Flips one bit and keeps the length, so only a check of the content can notice it.
    flipped[bytes.size() / 2] ^= 0x40;
    // Each row names a file, further arguments and a part of the expected message. Cutting 3 bytes
    // leaves the last chunk incomplete, which counts as damage; a cut exactly between chunks is
    // accepted, as the next test shows.
    const struct {
        std::string file, extra, says;
    } cases[] = {
        {damaged("flipped.oxreplay", flipped), "", "is damaged: the chunk at byte"},
        {damaged("cut.oxreplay", bytes.substr(0, bytes.size() - 3)), "", "is damaged: the chunk at byte"},
        {damaged("text.oxreplay", "{\"not\": \"a recording\"}"), "", "is not an Oxbrine recording"},
        {damaged("empty.oxreplay", ""), "", "is not an Oxbrine recording"},
        {"old.oxreplay", "", "was recorded by oxbrine 0.0.1; this is oxbrine"},
        {"good.oxreplay", "--assets " + assets, "was recorded with other content"},
        {"missing.oxreplay", "", "cannot be read"},
    };
    for (const auto& c : cases) {
        // The directory does not exist yet and belongs to this case alone, so finding it
        // afterwards would mean that the game had started.
        const std::string data = dir + "/never-" + c.file;
        const auto r = runGame(
            "--headless --replay " + dir + "/" + c.file + " --data-dir " + data + " " + c.extra, true);
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_NE(r.out.find("oxbrine: --replay: " + dir + "/" + c.file + " "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.file << ": " << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "one line: " << r.out;
        EXPECT_FALSE(fs::exists(data)) << c.file << ": nothing runs";
    }
}

TEST_F(Replays, ARecordingCutOffAfterAWholeChunkPlaysUpToItsEnd) {
    // What a run that died leaves: the chunks written before it, without the closing record.
    const std::string good = dir + "/good.oxreplay";
    record(good, 60, 2, dir + "/played");
    const std::string bytes = slurp(good);
    // Walks the chunks: 12 bytes open the file, and each chunk has 12 bytes of its own, starting
    // with a 4-byte length, around its content. In a file of 100 bytes with contents of 20 and 44,
    // the chunks end at 44 and 100. Only an end before the file's end is kept, so lastWhole is 44
    // and the final chunk is dropped.
    size_t at = 12, lastWhole = 0;
    while (at + 12 <= bytes.size()) {
        uint32_t length = 0;
        std::memcpy(&length, bytes.data() + at, 4);
        if (at + 12 + length < bytes.size()) lastWhole = at + 12 + length;
        at += 12 + length;
    }
    ASSERT_GT(lastWhole, 200u);
    std::ofstream(dir + "/died.oxreplay", std::ios::binary) << bytes.substr(0, lastWhole);
    const auto r = runGame("--headless --summary --replay " + dir + "/died.oxreplay", true);
    // A missing closing record is reported in the output but is no failure, unlike a damaged
    // chunk.
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("ends without its closing record (the run did not finish)"), std::string::npos)
        << r.out;
    // More frames than the 60 recorded shots shows that the chunks were played and not just
    // opened.
    const auto frames = nlohmann::json::parse(r.out.substr(r.out.rfind('{')))["frames"].get<int>();
    EXPECT_GT(frames, 60);
}

TEST_F(Replays, RecentRunsStayInASmallRingAndARunThatMetAnErrorIsKeptByName) {
    const std::string data = dir + "/data";
    for (int i = 0; i < 7; ++i) ASSERT_EQ(runGame("--headless --frames 3 --data-dir " + data).status, 0);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(data + "/replays"))
        names.push_back(e.path().filename().string());
    // A directory is listed in no particular order. The numbers are padded with zeros, so sorting
    // by text sorts by run: of seven runs, the last five remain.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"recent-000003.oxreplay", "recent-000004.oxreplay",
                                               "recent-000005.oxreplay", "recent-000006.oxreplay",
                                               "recent-000007.oxreplay"}));

    // A level the game cannot have written: the run logs an error.
    {
        // The block closes the store before the game opens the same database.
        engine::PrefStore store;
        ASSERT_TRUE(store.open(data + "/progress.db").usable());
        store.setString("Level", "not a number");
    }
    const auto r = runGame("--headless --frames 3 --summary --data-dir " + data);
    // An error in the log does not change the exit status. It shows in the name of the kept file,
    // which takes the next number, 8, with another prefix.
    ASSERT_EQ(r.status, 0);
    const std::string kept = data + "/replays/error-000008.oxreplay";
    ASSERT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(data + "/replays/recent-000008.oxreplay"));
    // The kept run plays back from the progress it met, to the same end.
    const auto again = runGame("--headless --summary --replay " + kept);
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(figures(again.out), figures(r.out));
}

}  // namespace
