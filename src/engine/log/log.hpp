// Plain log lines to stderr and to a file in the data directory; tests can listen in. The one sink of
// the process, safe to use from several games on several threads.
#pragma once
#include <fmt/format.h>

#include <functional>
#include <iterator>
#include <string>
#include <string_view>

namespace engine::log {

enum class Level { Info, Error };

// Opens (appends to) the log file, made 0600; a symbolic link there is refused. Lines before this,
// and all lines when it fails (the reason in `error`), go to stderr only.
bool openFile(const std::string& path, std::string* error = nullptr);
void closeFile();
// Silences stderr (the file and the listener still receive lines); used by tests and benchmarks.
void setQuiet(bool quiet);

using Listener = std::function<void(Level, std::string_view)>;
// One listener at a time; pass nullptr to remove it.
void setListener(Listener listener);

void write(Level level, std::string_view line);

template <class... Args>
void info(fmt::format_string<Args...> f, Args&&... args) {
    fmt::memory_buffer line;  // on the stack up to 500 bytes: a line in play takes no memory
    fmt::format_to(std::back_inserter(line), f, std::forward<Args>(args)...);
    write(Level::Info, std::string_view(line.data(), line.size()));
}
template <class... Args>
void error(fmt::format_string<Args...> f, Args&&... args) {
    fmt::memory_buffer line;
    fmt::format_to(std::back_inserter(line), f, std::forward<Args>(args)...);
    write(Level::Error, std::string_view(line.data(), line.size()));
}

}  // namespace engine::log
