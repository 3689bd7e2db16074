// Scaffolding shared by the engine tests: a scratch assets folder and a headless engine.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/log/log.hpp"

namespace coretest {

// A fresh folder under the system temp dir, removed with everything in it when the test ends.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "oxbrine-core-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << pattern;
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

    void write(const std::string& relative, const std::string& text) const {
        const std::filesystem::path file = std::filesystem::path(path_) / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

private:
    std::string path_;
};

// While it lives: stderr quiet, and every log line kept in `lines`.
class LogCapture {
public:
    LogCapture() {
        engine::log::setQuiet(true);
        engine::log::setListener(
            [this](engine::log::Level, std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() {
        engine::log::setListener(nullptr);
        engine::log::setQuiet(false);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines;
};

inline std::unique_ptr<engine::Engine> makeEngine(const std::string& assetsDir, uint64_t seed = 1) {
    engine::EngineConfig config;
    config.assetsDir = assetsDir;
    config.seed = seed;
    return std::make_unique<engine::Engine>(config, std::make_unique<engine::HeadlessBackend>());
}

inline void runFrames(engine::Engine& e, int frames) {
    for (int i = 0; i < frames; ++i) e.runFrame();
}

inline uint64_t frameNumber() {
    return engine::clock().frameCount;
}

// The headless frame duration as the engine sees it (a float, summed into the double frame clock).
inline constexpr float kFrame = 1.0f / 60.0f;

}  // namespace coretest
