// Where progress, logs and event files live: --data-dir, else $XDG_DATA_HOME/oxbrine, else
// ~/.local/share/oxbrine. Created with user-only permissions; an existing one is left as it is.
#pragma once
#include <optional>
#include <string>

namespace engine {

std::string defaultDataDir();
// Creates the directory (and missing parents) with mode 0700 and checks it is writable; on failure
// returns a one-line reason in `error`. An existing directory keeps its mode; when others may read it,
// `warning` gets one line saying so.
bool prepareDataDir(const std::string& dir, std::string& error, std::string* warning = nullptr);

}  // namespace engine
