// The input path with a tape in it: wraps the real backend (window or headless) and either notes each
// frame's input (pointer, keys, the window going to the background) for a recording, or plays a recording's
// input back in its place, so the game code sees a replay exactly as it saw the run.
#pragma once
#include <chrono>
#include <functional>
#include <memory>

#include "app/replay.hpp"
#include "engine/input/keyboard.hpp"
#include "engine/input/pointer.hpp"
#include "engine/platform/backend.hpp"

namespace oxbrine::app {

class TapeBackend : public engine::Backend {
public:
    // Recording: the inner backend's input, then `source` (the built-in player), goes on the tape.
    TapeBackend(std::unique_ptr<engine::Backend> inner, TapeWriter& writer,
                std::function<void(engine::Pointer&)> source);
    // Playing back: the tape's input replaces the inner backend's; the inner one still draws, paces
    // frames and reports a closed window.
    TapeBackend(std::unique_ptr<engine::Backend> inner, const Tape& tape);

    // What a recording starts with about this display.
    void describe(TapeHeader& header) const;
    // Playing back: every recorded frame has run.
    bool finished() const { return tape_ && frame_ + 1 >= tape_->frames(); }
    // The ad clock of a window run: wall seconds since the start, in whole milliseconds, as recorded.
    double clockSeconds() const { return double(clockMs_) / 1000.0; }

    bool headless() const override { return inner_->headless(); }
    void pollInput(engine::Pointer& pointer, bool& quit) override;
    bool inBackground() const override;
    float frameDuration() override;
    void render() override { inner_->render(); }
    glm::vec2 screenSize() const override;
    bool screenshot(const std::string& path) override { return inner_->screenshot(path); }
    float dpi() const override;
    glm::vec4 safeArea() const override;

private:
    static bool same(const engine::Pointer& a, const engine::Pointer& b);
    static bool same(const engine::Keyboard& a, const engine::Keyboard& b);

    std::unique_ptr<engine::Backend> inner_;
    TapeWriter* writer_ = nullptr;
    std::function<void(engine::Pointer&)> source_;
    const Tape* tape_ = nullptr;
    size_t next_ = 0;  // the next tape event to play
    int64_t frame_ = -1;
    engine::Pointer pointer_;
    engine::Keyboard keys_;
    bool background_ = false;
    mutable bool asked_ = false;  // recording: what the window said when the engine asked this frame
    float frameTime_ = 0.0f;
    uint64_t clockMs_ = 0;
    glm::vec2 screen_{0.0f};
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace oxbrine::app
