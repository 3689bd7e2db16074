// What the frame loop needs from a platform: input, the frame's duration, drawing, and the screen.
#pragma once
#include <glm/glm.hpp>
#include <optional>
#include <string>

namespace engine {

struct Pointer;

class Backend {
public:
    virtual ~Backend() = default;
    virtual bool headless() const = 0;
    // Frame-loop step 2: fill the pointer record (and the keyboard record, engine::keyboard()); set quit
    // when the user closes the game.
    virtual void pollInput(Pointer& pointer, bool& quit) = 0;
    // True while the game is out of sight or out of focus (minimised, hidden, another window active):
    // the engine pauses then.
    virtual bool inBackground() const { return false; }
    // Duration of the frame about to run (fixed in headless runs).
    virtual float frameDuration() = 0;
    // Frame-loop step 8, after late update.
    virtual void render() {}
    // Window size in points (layout units); headless runs use a portrait 540 x 960.
    virtual glm::vec2 screenSize() const { return {540.0f, 960.0f}; }
    // Writes the last rendered frame as PNG; false when there is nothing to write.
    virtual bool screenshot(const std::string& /*path*/) { return false; }
    // The screen's dots per inch as the platform reports them; 0 when it cannot tell.
    virtual float dpi() const { return 0.0f; }
    // The part of the screen clear of notches and bars, in pixels: x, y (from the bottom edge), width,
    // height. The whole screen on a desktop.
    virtual glm::vec4 safeArea() const { return {0.0f, 0.0f, screenSize()}; }
};

// No window, no GL, no audio; a fixed frame duration.
class HeadlessBackend : public Backend {
public:
    explicit HeadlessBackend(float frameDuration = 1.0f / 60.0f) : dt_(frameDuration) {}
    bool headless() const override { return true; }
    void pollInput(Pointer&, bool&) override {}
    float frameDuration() override { return dt_; }
    void setFrameDuration(float dt) { dt_ = dt; }
    bool inBackground() const override { return background_; }
    // Stands in for the window losing focus (true) and getting it back (false).
    void setInBackground(bool background) { background_ = background; }
    float dpi() const override { return dpi_; }
    glm::vec4 safeArea() const override { return safeArea_ ? *safeArea_ : Backend::safeArea(); }
    // Stands in for a device's display (a desktop's 96 dpi and no insets unless set).
    void setDisplay(float dpi, glm::vec4 safeArea) {
        dpi_ = dpi;
        safeArea_ = safeArea;
    }

private:
    float dt_;
    bool background_ = false;
    float dpi_ = 96.0f;
    std::optional<glm::vec4> safeArea_;
};

}  // namespace engine
