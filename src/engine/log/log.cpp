#include "engine/log/log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace engine::log {
namespace {
// The one sink of the process: games on several threads write lines whole, one at a time.
std::recursive_mutex g_mutex;  // recursive: a listener may log
std::FILE* g_file = nullptr;
bool g_quiet = false;
Listener g_listener;

void closeLocked() {
    if (g_file) std::fclose(g_file);
    g_file = nullptr;
}
}  // namespace

bool openFile(const std::string& path, std::string* error) {
    std::lock_guard lock(g_mutex);
    closeLocked();
    // For the user only, and never through a link planted in the data directory.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) g_file = ::fdopen(fd, "a");
    if (g_file) return true;
    if (error) *error = fmt::format("cannot write the log {}: {}", path, std::strerror(errno));
    if (fd >= 0) ::close(fd);
    return false;
}

void closeFile() {
    std::lock_guard lock(g_mutex);
    closeLocked();
}

void setQuiet(bool quiet) {
    std::lock_guard lock(g_mutex);
    g_quiet = quiet;
}

void setListener(Listener listener) {
    std::lock_guard lock(g_mutex);
    g_listener = std::move(listener);
}

void write(Level level, std::string_view line) {
    std::lock_guard lock(g_mutex);
    const char* mark = level == Level::Error ? "error: " : "";
    if (!g_quiet) std::fprintf(stderr, "%s%.*s\n", mark, int(line.size()), line.data());
    if (g_file) {
        std::fprintf(g_file, "%s%.*s\n", mark, int(line.size()), line.data());
        std::fflush(g_file);
    }
    if (g_listener) g_listener(level, line);
}

}  // namespace engine::log
