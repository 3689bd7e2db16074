// Where progress, logs and event files live: --data-dir, else $XDG_DATA_HOME/oxbrine, else
// ~/.local/share/oxbrine. Created with user-only permissions.
#pragma once
#include <optional>
#include <string>

namespace engine {

std::string defaultDataDir();
// Creates the directory (and parents) with mode 0700 and checks it is writable; on failure returns
// a one-line reason in `error`.
bool prepareDataDir(const std::string& dir, std::string& error);

}  // namespace engine
