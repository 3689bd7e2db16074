// What a run loads: a headless run maps none of the libraries only a window, sound or a URL needs, and a
// run without the network module says so and plays on.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/harness.hpp"
#include "support/process.hpp"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs another copy of the executable; its exit status and stdout.
oxtest::ProcessResult runCopy(const std::string& exe, const std::string& args) {
    oxtest::ProcessResult r;
    FILE* p = popen((exe + " " + args + " 2>/dev/null").c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    for (size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) r.out.append(buf.data(), n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace

TEST(StartUp, AHeadlessRunLoadsNoWindowSoundOrNetworkLibrary) {
    const std::string dir = oxtest::makeTempDir("startup-libs");
    // The dynamic loader names every object it opens (its own lines start with the process id).
    const auto r = oxtest::runGame("--headless --frames 2 --data-dir " + dir + "/data", true,
                                   "LD_DEBUG=files LD_DEBUG_OUTPUT=" + dir + "/ld");
    ASSERT_EQ(r.status, 0) << r.out;
    std::string loaded;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind("ld.", 0) == 0) loaded += readFile(e.path().string());
    ASSERT_NE(loaded.find("libsqlite3"), std::string::npos) << "the loader wrote no list: " << loaded;
    for (const char* lib :
         {"libSDL2", "libSDL2_ttf", "libopenal", "libX11", "libwayland", "libpulse", "libasound",
          "libfreetype", "libharfbuzz", "libGL", "libssl", "libcrypto", "libcpp-httplib", "oxbrine-net"})
        EXPECT_EQ(loaded.find(lib), std::string::npos) << lib << " was loaded by a headless run";
    std::filesystem::remove_all(dir);
}

TEST(StartUp, AURLIsFetchedThroughTheNetworkModuleAndItsAbsenceIsLoggedWithoutStoppingTheGame) {
    const std::string dir = oxtest::makeTempDir("startup-net");
    // Nothing listens on port 1: the fetch itself fails, which only the module can report.
    const std::string url = "http://127.0.0.1:1/settings.json";
    const auto withModule =
        oxtest::runGame("--headless --frames 30 --remote-settings " + url + " --data-dir " + dir + "/a");
    EXPECT_EQ(withModule.status, 0);
    const std::string logA = readFile(dir + "/a/oxbrine.log");
    EXPECT_NE(logA.find("cannot read " + url + " (Connection)"), std::string::npos) << logA;

    // A copy of the executable with no module beside it (nor an installed one above it).
    std::filesystem::create_directories(dir + "/bare/bin");
    const std::string bare = dir + "/bare/bin/oxbrine";
    std::filesystem::copy_file(OXBRINE_BINARY, bare);
    std::filesystem::permissions(bare, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    const auto without = runCopy(
        bare, "--headless --frames 30 --summary --remote-settings " + url + " --data-dir " + dir + "/b");
    EXPECT_EQ(without.status, 0);
    EXPECT_NE(without.out.find("\"frames\":30"), std::string::npos) << without.out;
    const std::string logB = readFile(dir + "/b/oxbrine.log");
    EXPECT_NE(logB.find("cannot read " + url + " (the network module cannot be loaded"), std::string::npos)
        << logB;
    std::filesystem::remove_all(dir);
}
