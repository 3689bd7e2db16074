#include "engine/platform/data_dir.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace engine {

std::string defaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/oxbrine";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/oxbrine";
    return ".oxbrine";
}

bool prepareDataDir(const std::string& dir, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Parents made here are the user's only as well; parents that exist keep their mode.
    std::vector<fs::path> made;
    for (fs::path p = dir; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        made.push_back(p);
        if (p == p.parent_path()) break;
    }
    fs::create_directories(dir, ec);
    if (ec) {
        error = "cannot create data directory " + dir + ": " + ec.message();
        return false;
    }
    for (const fs::path& p : made) fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace, ec);
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (::access(dir.c_str(), W_OK) != 0) {
        error = "data directory " + dir + " is not writable";
        return false;
    }
    return true;
}

}  // namespace engine
