/*
 * Picks a default data directory from the environment and makes a given directory usable. Choosing
 * only builds a path; preparing finds the missing levels, creates them, then checks the result
 * whether it is new or old.
 */
#include "engine/platform/data_dir.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace engine {

std::string defaultDataDir() {
    // An empty variable counts as unset; otherwise the path would be /oxbrine, at the root.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/oxbrine";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/oxbrine";
    return ".oxbrine";
}

bool prepareDataDir(const std::string& dir, std::string& error, std::string* warning) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Directories made here are the user's only; one that exists is never changed (it may be shared,
    // like /tmp, and a link would carry the change elsewhere).
    std::vector<fs::path> missing;
    // Deepest first: with only /a present, /a/b/c gives /a/b/c, then /a/b.
    for (fs::path p = dir; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing.push_back(p);
        // The root is its own parent, so the walk would never end without this.
        if (p == p.parent_path()) break;
    }
    // Reversed, so parents come first. EEXIST is tolerated because another process may have just
    // made the directory; stat below judges what is there.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create data directory " + dir + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) {
        error = "cannot use data directory " + dir + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = "cannot use data directory " + dir + ": Not a directory";
        return false;
    }
    if (::access(dir.c_str(), W_OK) != 0) {
        error = "data directory " + dir + " is not writable";
        return false;
    }
    // Mode 0755 leaves 0055 here and warns; 0700 leaves 0.
    if (warning && (st.st_mode & 0077) != 0 && missing.empty())
        *warning = fmt::format(
            "data directory {} is open to other users (mode {:o}); the game's files in it are "
            "still made for you only",
            dir, st.st_mode & 07777);
    return true;
}

}  // namespace engine
