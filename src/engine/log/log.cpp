#include "engine/log/log.hpp"

#include <cstdio>

namespace engine::log {
namespace {
std::FILE* g_file = nullptr;
bool g_quiet = false;
Listener g_listener;
}  // namespace

void openFile(const std::string& path) {
    closeFile();
    g_file = std::fopen(path.c_str(), "a");
}

void closeFile() {
    if (g_file) std::fclose(g_file);
    g_file = nullptr;
}

void setQuiet(bool quiet) { g_quiet = quiet; }

void setListener(Listener listener) { g_listener = std::move(listener); }

void write(Level level, std::string_view line) {
    const char* mark = level == Level::Error ? "error: " : "";
    if (!g_quiet) std::fprintf(stderr, "%s%.*s\n", mark, int(line.size()), line.data());
    if (g_file) {
        std::fprintf(g_file, "%s%.*s\n", mark, int(line.size()), line.data());
        std::fflush(g_file);
    }
    if (g_listener) g_listener(level, line);
}

}  // namespace engine::log
