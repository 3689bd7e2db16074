// Log lines: the listener, the appended file with its error mark, and quiet mode.
#include "engine/log/log.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/engine_support.hpp"

namespace {

using namespace engine;
using ::testing::ElementsAre;

// Sends lines through the logger and checks what reaches the listener, the file and stderr. The
// listener, open file and quiet flag live outside the fixture, so TearDown resets them for the
// next test. Files are read back whole after closeFile, when their lines have been written out.
std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class LogTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The listeners capture locals of the test body by reference, and those are gone by now,
        // so no later line may reach them.
        log::setListener(nullptr);
        log::closeFile();
        log::setQuiet(false);
    }
    coretest::ScratchDir dir_;
};

TEST_F(LogTest, ListenerHearsEveryFormattedLineWithItsLevel) {
    std::vector<std::pair<log::Level, std::string>> heard;
    // The line is copied into a string because a string_view does not own its text.
    log::setListener([&](log::Level l, std::string_view line) { heard.emplace_back(l, std::string(line)); });
    log::setQuiet(true);
    log::info("loaded {} of {}", 3, "cubes");
    log::error("missing {}", "file.json");
    EXPECT_THAT(heard, ElementsAre(std::pair(log::Level::Info, std::string("loaded 3 of cubes")),
                                   std::pair(log::Level::Error, std::string("missing file.json"))));
    log::setListener(nullptr);
    log::info("nobody hears this");
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(LogTest, FileGetsEveryLineAppendedWithErrorsMarked) {
    const std::string path = dir_ / "game.log";
    log::setQuiet(true);
    log::info("before the file");
    log::openFile(path);
    log::info("first");
    log::error("second");
    log::closeFile();
    // Opening the same path again has to keep the two lines already there.
    log::openFile(path);
    log::info("third");
    log::closeFile();
    // The line logged before openFile is absent, and only the error carries a prefix.
    EXPECT_EQ(readAll(path), "first\nerror: second\nthird\n");
}

TEST_F(LogTest, QuietSilencesStderrOnly) {
    int heard = 0;
    log::setListener([&](log::Level, std::string_view) { ++heard; });
    ::testing::internal::CaptureStderr();
    log::setQuiet(true);
    log::error("hidden");
    log::setQuiet(false);
    log::error("shown {}", 1);
    // Only the second error was printed, but the listener counted both.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "error: shown 1\n");
    EXPECT_EQ(heard, 2);
}

}  // namespace
