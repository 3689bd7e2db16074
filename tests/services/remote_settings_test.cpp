// Remote settings: read off the main thread, handed to the handlers on it, defaults kept on bad data,
// and one set of settings per game.
#include "services/remote_settings.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/log/log.hpp"
#include "services/facebook.hpp"

namespace {

using services::RemoteSettings;

struct Update {
    bool fromServer = false;
    bool changed = false;
    int code = -1;
    bool onMainThread = false;
};

class RemoteSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "oxbrine-remote-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        engine::log::setQuiet(true);
        engine::log::setListener([this](engine::log::Level, std::string_view line) { logs_.emplace_back(line); });
    }
    void TearDown() override {
        engine::log::setListener(nullptr);
        engine::log::setQuiet(false);
        std::filesystem::remove_all(dir_);
    }

    std::string write(const std::string& name, const std::string& text) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path) << text;
        return path;
    }

    // Asks for a refresh and runs frames until the handlers have heard of it.
    std::vector<Update> refresh(engine::Engine& e) {
        std::vector<Update> updates;
        const auto mainThread = std::this_thread::get_id();
        RemoteSettings::OnUpdated([&updates, mainThread](bool fromServer, bool changed, int code) {
            updates.push_back({fromServer, changed, code, std::this_thread::get_id() == mainThread});
        });
        RemoteSettings::ForceUpdate();
        for (int i = 0; i < 600 && updates.empty(); ++i) {
            e.runFrame();
            if (updates.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return updates;
    }

    std::string dir_;
    std::vector<std::string> logs_;
};

TEST_F(RemoteSettingsTest, AReadFileReachesTheHandlersOnTheMainThread) {
    engine::Engine e(engine::EngineConfig{}, std::make_unique<engine::HeadlessBackend>());
    RemoteSettings::SetSource(write("remote.json", R"({"ShowReleaseContent": true, "Interval": 45})"));
    EXPECT_FALSE(RemoteSettings::GetBool("ShowReleaseContent", false)) << "defaults until the read is in";

    const auto updates = refresh(e);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_TRUE(updates[0].fromServer);
    EXPECT_TRUE(updates[0].changed);
    EXPECT_EQ(updates[0].code, 200);
    EXPECT_TRUE(updates[0].onMainThread);
    EXPECT_TRUE(RemoteSettings::GetBool("ShowReleaseContent", false));
    EXPECT_EQ(RemoteSettings::GetInt("Interval", 0), 45);
    EXPECT_EQ(RemoteSettings::GetInt("ShowReleaseContent", 7), 7) << "a value of another type is the default";
}

TEST_F(RemoteSettingsTest, BadOrMissingSourcesKeepTheDefaultsAndSaySo) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"missing", dir_ + "/none.json"},
        {"not JSON", write("broken.json", "{\"ShowReleaseContent\": tr")},
        {"not an object", write("list.json", "[true, 1]")},
    };
    for (const auto& [what, path] : cases) {
        SCOPED_TRACE(what);
        logs_.clear();
        engine::Engine e(engine::EngineConfig{}, std::make_unique<engine::HeadlessBackend>());
        RemoteSettings::SetSource(path);
        const auto updates = refresh(e);
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_FALSE(updates[0].fromServer);
        EXPECT_FALSE(updates[0].changed);
        EXPECT_TRUE(RemoteSettings::GetBool("ShowReleaseContent", true));
        EXPECT_EQ(logs_, std::vector<std::string>{"remote settings: cannot read " + path +
                                                  "; defaults stay in force"});
    }
}

TEST_F(RemoteSettingsTest, EachGameHasItsOwnSettingsAndServices) {
    engine::Engine first(engine::EngineConfig{}, std::make_unique<engine::HeadlessBackend>());
    RemoteSettings::SetSource(write("remote.json", R"({"ConsentIsRequired": true})"));
    refresh(first);
    services::Facebook::Init();
    ASSERT_TRUE(RemoteSettings::GetBool("ConsentIsRequired", false));

    engine::Engine second(engine::EngineConfig{}, std::make_unique<engine::HeadlessBackend>());
    EXPECT_FALSE(RemoteSettings::GetBool("ConsentIsRequired", false));
    EXPECT_FALSE(services::Facebook::IsInitialized());
    engine::ContextScope back(first.context());
    EXPECT_TRUE(RemoteSettings::GetBool("ConsentIsRequired", false));
    EXPECT_TRUE(services::Facebook::IsInitialized());
}

}  // namespace
