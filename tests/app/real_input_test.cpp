// The real game in a window, played through the window system: xdotool moves, presses, drags and
// releases the mouse and types keys (XTEST), and after each step the test reads what the game did from
// its log and its progress store. ctest runs this under Xvfb; elsewhere it skips itself.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "engine/platform/window_backend.hpp"
#include "support/harness.hpp"
#include "support/process.hpp"
#include "support/store_probe.hpp"

namespace {

using namespace std::chrono_literals;

std::string output(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

bool sh(const std::string& cmd) {
    return std::system(cmd.c_str()) == 0;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

class WindowedGame {
public:
    explicit WindowedGame(const std::string& dir) : dir_(dir) {
        pid_ = fork();
        if (pid_ == 0) {
            const std::string bin = OXBRINE_BINARY, data = dir + "/data";
            const std::string shot = dir + "/last.png";
            std::filesystem::create_directories(data);
            freopen((dir + "/stdout").c_str(), "w", stdout);
            freopen("/dev/null", "w", stderr);
            execl(bin.c_str(), bin.c_str(), "--data-dir", data.c_str(), "--seed", "2", "--quality", "low",
                  "--summary", "--screenshot", shot.c_str(), nullptr);
            _exit(127);
        }
    }
    ~WindowedGame() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool logged(const std::string& line) const {
        std::ifstream in(dir_ + "/data/oxbrine.log");
        for (std::string l; std::getline(in, l);)
            if (l.size() >= line.size() && l.compare(l.size() - line.size(), line.size(), line) == 0)
                return true;
        return false;
    }
    std::string stored(const std::string& key) const {
        oxtest::StoreProbe probe(dir_ + "/data");
        return probe.value(key);
    }
    // Exit status once the game has ended within the limit; -1 if it has not.
    int waitExit(std::chrono::milliseconds limit) {
        int status = 0;
        const bool ended = eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
        exited_ = ended;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string stdoutText() const {
        std::ifstream in(dir_ + "/stdout");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::string dir_;
    pid_t pid_ = -1;
    bool exited_ = false;
};

}  // namespace

TEST(RealInput, APlayerClicksTheSettingsAndASwitchShootsACubeAndPausesThroughTheWindowSystem) {
    if (!engine::displayAvailable()) GTEST_SKIP() << "no display; ctest runs this under xvfb-run";
    if (!sh("command -v xdotool >/dev/null")) GTEST_SKIP() << "xdotool is not installed (scripts/setup)";
    const std::string dir = oxtest::makeTempDir("xdotool");
    WindowedGame game(dir);

    // The window, by its title, once the start screen is up.
    std::string window;
    ASSERT_TRUE(eventually([&] {
        window = output("xdotool search --onlyvisible --name '^Oxbrine$' 2>/dev/null | head -n1");
        return !window.empty();
    })) << "no game window appeared";
    window.erase(window.find_last_not_of("\n") + 1);
    ASSERT_TRUE(eventually([&] { return game.logged("new state: Before"); }));
    // Window coordinates in points (540 x 960 at this display's scale of 1).
    auto click = [&](int x, int y) {
        return sh("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                  " sleep 0.2 click 1 sleep 0.2");
    };

    // Open the settings panel with the round gear button, third in the top row.
    ASSERT_TRUE(click(228, 52));
    ASSERT_TRUE(eventually([&] { return game.logged("settings opened"); }));
    // Its colour-blind switch, then the start screen's sound switch after closing the panel.
    ASSERT_EQ(game.stored("ColorBlindSafe"), "0") << "showing the panel stores the switch as it is";
    ASSERT_TRUE(click(420, 302));
    EXPECT_TRUE(eventually([&] { return game.stored("ColorBlindSafe") == "1"; }));
    ASSERT_TRUE(click(270, 642));
    ASSERT_TRUE(eventually([&] { return game.logged("settings closed"); }));
    ASSERT_EQ(game.stored("MusicOn"), "1");
    ASSERT_TRUE(click(52, 52));
    EXPECT_TRUE(eventually([&] { return game.stored("MusicOn") == "0"; }));

    // A press on the field starts the game; then drag back and release to shoot.
    ASSERT_TRUE(click(270, 420));
    ASSERT_TRUE(eventually([&] { return game.logged("new state: Playing"); }));
    std::this_thread::sleep_for(1500ms);  // the launch cube grows in
    const std::string fieldBefore = game.stored("Field");
    ASSERT_TRUE(sh("xdotool mousemove --window " + window + " 270 600 sleep 0.2 mousedown 1 sleep 0.2"));
    for (int y = 620; y <= 820; y += 20)
        ASSERT_TRUE(sh("xdotool mousemove --window " + window + " 270 " + std::to_string(y) + " sleep 0.05"));
    ASSERT_TRUE(sh("xdotool sleep 0.2 mouseup 1"));
    EXPECT_TRUE(eventually([&] { return game.stored("Field") != fieldBefore; }, 30s))
        << "the shot landed and the field was saved anew";

    // Hidden, the game pauses; shown again and given the focus (a window manager's part, and there is
    // none here), it goes on.
    ASSERT_TRUE(sh("xdotool windowunmap --sync " + window));
    EXPECT_TRUE(eventually([&] { return game.logged("paused"); }));
    ASSERT_TRUE(sh("xdotool windowmap --sync " + window + " windowfocus --sync " + window));
    EXPECT_TRUE(eventually([&] { return game.logged("resumed"); }));

    // The keyboard: hold Right and Down to aim and pull, Space shoots.
    std::this_thread::sleep_for(500ms);
    const std::string fieldAfterMouse = game.stored("Field");
    ASSERT_TRUE(
        sh("xdotool mousemove --window " + window +
           " 270 500 keydown Right keydown Down sleep 0.6 keyup Right keyup Down sleep 0.1 key space"));
    EXPECT_TRUE(eventually([&] { return game.stored("Field") != fieldAfterMouse; }, 30s))
        << "the keyboard's shot landed";

    // Escape with no screen to close quits; the summary counts both shots.
    ASSERT_TRUE(sh("xdotool key Escape"));
    ASSERT_EQ(game.waitExit(30s), 0);
    const std::string summary = game.stdoutText();
    EXPECT_NE(summary.find("\"shots\":2"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"state\":\"Playing\""), std::string::npos) << summary;
    EXPECT_TRUE(std::filesystem::exists(dir + "/last.png"));

    // The run's recording in the data directory's ring carries the mouse, the keys and the pause: played
    // back headless it ends with the same figures and the same field.
    std::vector<std::filesystem::path> tapes;
    for (const auto& e : std::filesystem::directory_iterator(dir + "/data/replays"))
        tapes.push_back(e.path());
    ASSERT_EQ(tapes.size(), 1u);
    const auto replayed = oxtest::runGame("--headless --summary --replay " + tapes[0].string() +
                                          " --data-dir " + dir + "/replayed");
    ASSERT_EQ(replayed.status, 0) << replayed.out;
    auto figures = [](const std::string& out) {
        auto j = nlohmann::json::parse(out.substr(std::min(out.rfind('{'), out.size())), nullptr, false);
        if (j.is_discarded()) return "unreadable: " + out;
        j.erase("msPerFrame");
        j.erase("p99FrameMs");
        return j.dump();
    };
    EXPECT_EQ(figures(replayed.out), figures(summary));
    EXPECT_EQ(oxtest::StoreProbe(dir + "/replayed").value("Field"), game.stored("Field"));
    std::filesystem::remove_all(dir);
}
