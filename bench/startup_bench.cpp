// Start-up of the real executable, exec to exit: `oxbrine --headless --frames 1` in a fresh, empty data
// directory each time (the first run on a machine, the costliest: the store is created). Wall time, as
// a player waits for it; the same figure `perf stat` gives for the command. Pin it (taskset) and take the
// median of repetitions: the disk's syncs make single runs noisy.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The executable under test: OXBRINE_STARTUP_BINARY overrides the one built beside this benchmark.
std::string binary() {
    const char* chosen = std::getenv("OXBRINE_STARTUP_BINARY");
    return chosen && *chosen ? chosen : OXBRINE_BINARY;
}

// Runs the command with its output discarded; its exit status, or -1 when it did not run.
int spawnAndWait(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &io, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&io);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_HeadlessStartup(benchmark::State& state) {
    const std::string exe = binary();
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("oxbrine-startup-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch);
    int runs = 0;
    for (auto _ : state) {
        const std::string dataDir = (scratch / std::to_string(runs++)).string();
        if (const int status = spawnAndWait({exe, "--headless", "--frames", "1", "--data-dir", dataDir});
            status != 0) {
            state.SkipWithError(("the game exited with status " + std::to_string(status)).c_str());
            break;
        }
        state.PauseTiming();
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
        state.ResumeTiming();
    }
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
}
BENCHMARK(BM_HeadlessStartup)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
