// What a running game has written survives a kill, and a second game cannot share the store.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "engine/prefs/pref_store.hpp"
#include "game/persistence/field_state_json.hpp"
#include "support/harness.hpp"

namespace {

pid_t launch(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        std::string bin = OXBRINE_BINARY;
        argv.push_back(bin.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        freopen("/dev/null", "w", stderr);
        freopen("/dev/null", "w", stdout);
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

int waitFor(pid_t pid) {
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace

TEST(Durability, AKilledGameLeavesItsLastCommittedProgressAndAWellFormedField) {
    const std::string dir = oxtest::makeTempDir("kill");
    const pid_t game = launch({"--headless", "--autoplay", "--seed", "3", "--data-dir", dir});
    ASSERT_GT(game, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));

    // While it runs, a second game on the same data directory is turned away.
    EXPECT_EQ(waitFor(launch({"--headless", "--frames", "5", "--data-dir", dir})), 1);

    kill(game, SIGKILL);
    waitFor(game);

    engine::PrefStore store;
    ASSERT_TRUE(store.open(dir + "/progress.db").usable());
    ASSERT_TRUE(store.hasKey("Field")) << "the first frame already saved the field";
    Oxbrine::FieldState field;
    std::string why;
    EXPECT_TRUE(Oxbrine::ReadFieldState(store.getString("Field", "{}"), field, why)) << why;
    const int level = store.getInt("Level", 0);
    store.close();

    // The next start continues from exactly what was stored.
    oxtest::Game next(1, dir);
    next.startLevel();
    EXPECT_EQ(Oxbrine::Progress::CurrentLevel(), level);
    // Equal neighbours in the saved field may already have begun merging in the first frames.
    const int rebuilt = int(next.cubes().size());
    EXPECT_LE(rebuilt, int(field.Cubes.size()));
    EXPECT_GE(rebuilt, int(field.Cubes.size()) - 2);
    next.session.reset();
    std::filesystem::remove_all(dir);
}
