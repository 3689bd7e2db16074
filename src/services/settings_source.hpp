// Reading remote settings from their source with hard limits, so that no source can exhaust memory,
// the stack or the game's patience: a file (any kind, FIFOs and devices too) or an http:// or https://
// URL, at most `kMaxBytes`, JSON nested at most `kMaxDepth` deep, within `kTimeout` per file read and
// per network connect and read. Safe to call from any thread; touches no game state.
#pragma once
#include <chrono>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace services::settings {

inline constexpr size_t kMaxBytes = size_t(1) << 20;
inline constexpr int kMaxDepth = 32;
inline constexpr std::chrono::milliseconds kTimeout{2000};

struct Fetched {
    bool ok = false;
    std::string text;
    std::string error;  // why not, for the log line
    int code = 0;       // the HTTP status; 200 for a file read
};

// A file path, or a URL when it starts with a scheme ("name://").
Fetched fetch(const std::string& source);
Fetched fetchFile(const std::string& path);
Fetched fetchUrl(const std::string& url);

struct Parsed {
    bool ok = false;
    nlohmann::json values;  // an object of bools and integers when ok
    std::string error;
};

// Remote settings are bool and integer values by key: anything else is a bad answer as a whole.
Parsed parse(std::string_view text);

}  // namespace services::settings
