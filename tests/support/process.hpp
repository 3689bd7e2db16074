// Runs the real executable and collects what it printed and how it ended.
#pragma once
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace oxtest {

struct ProcessResult {
    int status = -1;
    std::string out;  // stdout, with stderr too when asked for
};

// `args` go to the game after its path; `withStderr` folds stderr into `out`.
inline ProcessResult runGame(const std::string& args, bool withStderr = false,
                             const std::string& prefix = "") {
    const std::string cmd =
        prefix + " " + OXBRINE_BINARY + " " + args + (withStderr ? " 2>&1" : " 2>/dev/null");
    ProcessResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace oxtest
