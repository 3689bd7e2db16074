// Remote settings: read off the main thread, handed to the handlers on it, defaults kept on bad data,
// hard limits on what a source can do to the game, the last good copy, and one set of settings per
// game.
#include "services/remote_settings.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/context.hpp"
#include "engine/core/engine.hpp"
#include "engine/log/log.hpp"
#include "services/data_directory.hpp"
#include "services/social_sdk.hpp"
#include "support/engine_support.hpp"

namespace {

using services::RemoteSettings;

// Follows a settings refresh from the request to the answer: SetSource names a path, ForceUpdate
// starts a read on another thread, and a later runFrame hands the outcome to the OnUpdated
// handlers. Each answer is kept as one Update, with the thread it arrived on. Settings, handlers
// and services belong to the current game, and building an engine makes its game current, so tests
// build the engine before they touch RemoteSettings. Bad sources range from broken JSON to FIFOs
// that never deliver, and the checks cover the values in force as well as the exact log line.
struct Update {
    bool fromServer = false;
    bool changed = false;
    int code = -1;
    bool onMainThread = false;
};

class RemoteSettingsTest : public ::testing::Test {
protected:
    coretest::ScratchDir scratch_;
    coretest::LogCapture log_;
    // Has to stay below scratch_, as logs_ has to stay below log_: members are initialised in the
    // order they are declared.
    const std::string dir_ = scratch_.path();
    std::vector<std::string>& logs_ = log_.lines;

    std::string write(const std::string& name, const std::string& text) {
        const std::string path = dir_ + "/" + name;
        // Replaces a file of the same name. The temporary stream closes at the end of the
        // statement, so the text is on disk before the path is handed out.
        std::ofstream(path) << text;
        return path;
    }

    // Asks for a refresh and runs frames until the handlers have heard of it. The handler is attached
    // once per game and outlives each call, as handlers do.
    struct Hooked {
        bool done = false;
    };
    std::vector<Update> refresh(engine::Engine& e, int maxFrames = 600) {
        updates_.clear();
        // The flag sits in the game's own state, so a new engine starts with false and gets its
        // own handler. Attaching again on a second refresh would record each answer twice and
        // break the checks for exactly one.
        if (auto& hooked = engine::context().state<Hooked>(); !hooked.done) {
            hooked.done = true;
            const auto mainThread = std::this_thread::get_id();
            // Captures the thread id by value because the handler outlives this call. The
            // comparison runs inside the handler, on whichever thread delivers the answer.
            RemoteSettings::OnUpdated([this, mainThread](bool fromServer, bool changed, int code) {
                updates_.push_back({fromServer, changed, code, std::this_thread::get_id() == mainThread});
            });
        }
        RemoteSettings::ForceUpdate();
        // Frames alone could run out before the reading thread is done, so each one without an
        // answer is followed by a 1 ms sleep. 600 frames therefore allow at least about 0.6 s, and
        // the result is empty if nothing came.
        for (int i = 0; i < maxFrames && updates_.empty(); ++i) {
            e.runFrame();
            if (updates_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return updates_;
    }

    std::vector<Update> updates_;
};

TEST_F(RemoteSettingsTest, AReadFileReachesTheHandlersOnTheMainThread) {
    engine::Engine e(engine::EngineConfig{}, std::make_unique<engine::HeadlessBackend>());
    RemoteSettings::SetSource(write("remote.json", R"({"ShowReleaseContent": true, "Interval": 45})"));
    // Naming a source does not put its values in force; that takes a refresh and a frame.
    EXPECT_FALSE(RemoteSettings::GetBool("ShowReleaseContent", false)) << "defaults until the read is in";

    const auto updates = refresh(e);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_TRUE(updates[0].fromServer);
    EXPECT_TRUE(updates[0].changed);
    // 200 goes with a good read; the test without a source expects 0.
    EXPECT_EQ(updates[0].code, 200);
    EXPECT_TRUE(updates[0].onMainThread);
    EXPECT_TRUE(RemoteSettings::GetBool("ShowReleaseContent", false));
    EXPECT_EQ(RemoteSettings::GetInt("Interval", 0), 45);
    // The stored value is true, and GetInt gives back 7 rather than turning it into 1.
    EXPECT_EQ(RemoteSettings::GetInt("ShowReleaseContent", 7), 7) << "a value of another type is the default";
}

TEST_F(RemoteSettingsTest, WithoutASourceARefreshIsAnsweredInTheNextFrameWithNothing) {
    engine::Engine e(engine::EngineConfig{}, std::make_unique<engine::HeadlessBackend>());
    RemoteSettings::SetSource("");
    // A handler that adds another while it runs: the new one hears the next answer, not this one.
    int outer = 0, inner = 0;
    // Only the first answer attaches the inner handler, so it trails by one: after round 1 the
    // counts are 1 and 0, after round 3 they are 3 and 2.
    RemoteSettings::OnUpdated([&](bool, bool, int) {
        if (outer++ == 0) RemoteSettings::OnUpdated([&](bool, bool, int) { ++inner; });
    });
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        updates_.clear();
        // A limit of one frame makes a later answer show up as an empty list.
        const auto updates = refresh(e, 1);
        ASSERT_EQ(updates.size(), 1u) << "in the first frame after the ask";
        EXPECT_FALSE(updates[0].fromServer);
        EXPECT_FALSE(updates[0].changed);
        EXPECT_EQ(updates[0].code, 0);
        EXPECT_TRUE(updates[0].onMainThread);
        EXPECT_EQ(outer, round);
        EXPECT_EQ(inner, round - 1);
    }
    for (const std::string& line : logs_)
        EXPECT_EQ(line.find("remote settings"), std::string::npos) << "nothing to say without a source";
}

TEST_F(RemoteSettingsTest, BadOrMissingSourcesKeepTheDefaultsAndSaySo) {
    const std::string fifo = dir_ + "/fifo";
    // A blocking open for reading would wait here for a writer. The expected reason "empty" means
    // that the read returns at once with end of file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string silentFifo = dir_ + "/silent-fifo";
    ASSERT_EQ(::mkfifo(silentFifo.c_str(), 0600), 0);
    // A writer that never writes: only the time cap ends the read.
    const int writer = ::open(silentFifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    std::filesystem::create_directory(dir_ + "/folder");

    // Starts with a valid object and adds 2,097,152 spaces, twice the cap, so only its size can
    // get it refused.
    const std::string padded = R"({"ShowReleaseContent": false})" + std::string(2 << 20, ' ');
    // Two million bytes, so the size cap stops this one before its depth counts.
    const std::string millionDeep = std::string(1000000, '[') + std::string(1000000, ']');
    // At 200,000 bytes this passes the size cap and reaches the depth check. The reason is the
    // depth and not the missing object, so depth is judged first.
    const std::string deepUnderTheSizeCap = std::string(100000, '[') + std::string(100000, ']');
    const std::string deepInAnObject =
        R"({"ShowReleaseContent": )" + std::string(40, '[') + std::string(40, ']') + "}";
    struct Case {
        std::string what, path, reason;
    };
    // 4294967296 is 2^32 and would become 0 if cut to 32 bits, so it must be refused and not
    // wrapped. /dev/zero has no end, so the size cap has to work while reading and cannot rest on
    // a file size known beforehand.
    const std::vector<Case> cases = {
        {"missing", dir_ + "/none.json", "No such file or directory"},
        {"not JSON", write("broken.json", "{\"ShowReleaseContent\": tr"), "not JSON"},
        {"empty", write("empty.json", ""), "empty"},
        {"not an object", write("list.json", "[true, 1]"), "not a JSON object"},
        {"a string value", write("string.json", R"({"ShowReleaseContent": "yes"})"),
         "\"ShowReleaseContent\" is neither a bool nor an integer"},
        {"a fraction", write("float.json", R"({"ShowReleaseContent": false, "InterstitialTime": 1.5})"),
         "\"InterstitialTime\" is neither a bool nor an integer"},
        {"beyond an int", write("huge.json", R"({"InterstitialTime": 4294967296})"),
         "\"InterstitialTime\" is neither a bool nor an integer"},
        {"too big", write("big.json", padded), "larger than 1048576 bytes"},
        {"a million deep", write("deep.json", millionDeep), "larger than 1048576 bytes"},
        {"too deep", write("deeper.json", deepUnderTheSizeCap), "nested deeper than 32 levels"},
        {"too deep in an object", write("nested.json", deepInAnObject), "nested deeper than 32 levels"},
        {"endless", "/dev/zero", "larger than 1048576 bytes"},
        {"a FIFO without a writer", fifo, "empty"},
        {"a FIFO that stays silent", silentFifo, "no data within 2 s"},
        {"a directory", dir_ + "/folder", "a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        logs_.clear();
        // A new game for each row, so no values or handlers carry over from the row before.
        engine::Engine e(engine::EngineConfig{}, std::make_unique<engine::HeadlessBackend>());
        RemoteSettings::SetSource(c.path);
        // 6000 frames allow at least about 6 s, well past the 2 s after which a silent source is
        // given up.
        const auto updates = refresh(e, 6000);
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_FALSE(updates[0].fromServer);
        EXPECT_FALSE(updates[0].changed);
        // Some rows hold a valid false for this key next to a bad value, or before the padding.
        // Getting the default true shows that a refused file contributes nothing.
        EXPECT_TRUE(RemoteSettings::GetBool("ShowReleaseContent", true));
        // Compares the whole list, so a second line about the same failure would fail too.
        EXPECT_EQ(logs_, std::vector<std::string>{"remote settings: cannot read " + c.path + " (" + c.reason +
                                                  "); defaults stay in force"});
    }
    ::close(writer);
}

TEST_F(RemoteSettingsTest, ABadAnswerKeepsTheValuesInForce) {
    engine::Engine e(engine::EngineConfig{}, std::make_unique<engine::HeadlessBackend>());
    const std::string path = write("remote.json", R"({"ShowReleaseContent": true, "InterstitialTime": 30})");
    RemoteSettings::SetSource(path);
    ASSERT_EQ(refresh(e).size(), 1u);
    // The first key is valid and has changed, the second is bad. The answer is refused as a whole,
    // so the flag stays true and the interval stays 30.
    write("remote.json", R"({"ShowReleaseContent": false, "InterstitialTime": "soon"})");
    logs_.clear();
    const auto updates = refresh(e);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_FALSE(updates[0].changed);
    EXPECT_TRUE(RemoteSettings::GetBool("ShowReleaseContent", false));
    EXPECT_EQ(RemoteSettings::GetInt("InterstitialTime", 0), 30);
    EXPECT_EQ(logs_, std::vector<std::string>{"remote settings: cannot read " + path +
                                              " (\"InterstitialTime\" is neither a bool nor an integer); the "
                                              "values in force stay"});
}

TEST_F(RemoteSettingsTest, TheLastGoodCopyStandsInWhenTheSourceFailsAtTheNextStart) {
    const std::string data = dir_ + "/data";
    std::filesystem::create_directory(data);
    const std::string path = write("remote.json", R"({"ShowReleaseContent": true, "InterstitialTime": 30})");
    {
        engine::Engine e(engine::EngineConfig{}, std::make_unique<engine::HeadlessBackend>());
        // Set before the refresh, because the good read stores its copy in this directory.
        services::setDataDirectory(data);
        RemoteSettings::SetSource(path);
        ASSERT_EQ(refresh(e).size(), 1u);
    }
    ASSERT_TRUE(std::filesystem::exists(data + "/" + RemoteSettings::kLastGoodCopy));
    // Breaks the source only after the first game has ended, so the next one can get the values
    // from the copy alone.
    write("remote.json", "{\"ShowRel");

    engine::Engine e(engine::EngineConfig{}, std::make_unique<engine::HeadlessBackend>());
    services::setDataDirectory(data);
    RemoteSettings::SetSource(path);
    logs_.clear();
    auto updates = refresh(e);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_FALSE(updates[0].fromServer);
    // Values did change, from none to those of the copy, although the answer did not come from the
    // source.
    EXPECT_TRUE(updates[0].changed);
    EXPECT_TRUE(RemoteSettings::GetBool("ShowReleaseContent", false));
    EXPECT_EQ(RemoteSettings::GetInt("InterstitialTime", 0), 30);
    EXPECT_EQ(logs_, std::vector<std::string>{"remote settings: cannot read " + path +
                                              " (not JSON); using its last good copy"});

    // A bad copy is no copy: the defaults stay, and the bad answer does not replace it.
    std::ofstream(data + "/" + RemoteSettings::kLastGoodCopy) << "[[[";
    // Takes over as the current game while e still exists, and begins without settings or
    // handlers.
    engine::Engine third(engine::EngineConfig{}, std::make_unique<engine::HeadlessBackend>());
    services::setDataDirectory(data);
    RemoteSettings::SetSource(path);
    updates = refresh(third);
    ASSERT_EQ(updates.size(), 1u);
    // The earlier copy held true, so the default false shows that neither it nor the values of e
    // reached this game.
    EXPECT_FALSE(RemoteSettings::GetBool("ShowReleaseContent", false));
}

TEST_F(RemoteSettingsTest, AGameEndsWithoutWaitingForASourceThatHangs) {
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening for both reading and writing succeeds on Linux with no reader present, where a
    // non-blocking open for writing alone would fail. With a writer attached the FIFO reports no
    // end of file, so the read really does wait.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    // Declared outside the block, so the handler's reference stays valid until the engine is gone.
    bool heard = false;
    {
        engine::Engine e(engine::EngineConfig{}, std::make_unique<engine::HeadlessBackend>());
        RemoteSettings::SetSource(fifo);
        RemoteSettings::OnUpdated([&heard](bool, bool, int) { heard = true; });
        RemoteSettings::ForceUpdate();
        // One frame is far less than the 2 s a silent source is given, so the read is still
        // waiting when the block ends and the engine is destroyed.
        e.runFrame();
    }
    EXPECT_FALSE(heard) << "the game ended before the read; its handlers are gone with it";
    ::close(writer);
}

TEST_F(RemoteSettingsTest, EachGameHasItsOwnSettingsAndServices) {
    engine::Engine first(engine::EngineConfig{}, std::make_unique<engine::HeadlessBackend>());
    RemoteSettings::SetSource(write("remote.json", R"({"ConsentIsRequired": true})"));
    refresh(first);
    services::SocialSdk::Init();
    ASSERT_TRUE(RemoteSettings::GetBool("ConsentIsRequired", false));

    // The static calls act on this game from here on, although the first is still alive.
    engine::Engine second(engine::EngineConfig{}, std::make_unique<engine::HeadlessBackend>());
    EXPECT_FALSE(RemoteSettings::GetBool("ConsentIsRequired", false));
    EXPECT_FALSE(services::SocialSdk::IsInitialized());
    // Makes the first game current again until the end of the test. As the last object declared it
    // is destroyed first, before either engine.
    engine::ContextScope back(first.context());
    // The first game's values and its social SDK state come back without a new refresh or Init, so
    // the switch put them aside and did not reset them.
    EXPECT_TRUE(RemoteSettings::GetBool("ConsentIsRequired", false));
    EXPECT_TRUE(services::SocialSdk::IsInitialized());
}

}  // namespace
