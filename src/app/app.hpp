// The command line and the run: choice of backend, the boot scene, the frame loop, the summary line.
#pragma once
#include <string>
#include <vector>

namespace oxbrine::app {

// Exit status: 0 normal end, 2 bad flags or no display without --headless, 1 failure at start-up.
int run(int argc, char** argv);
int run(const std::vector<std::string>& args);

}  // namespace oxbrine::app
