// The OpenGL 3.3 renderer: the main camera's view of the scene, then every canvas on top. Needs a
// current GL context; only the window backend makes one.
#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/font.hpp"
#include "engine/render/quality.hpp"
#include "engine/render/sprites.hpp"

namespace engine::render {

// The glyph and icon atlases. Painting them needs no GL, so a window can have them painted on another
// thread while it starts video and loads the driver, and hand them to init().
struct Atlases {
    Font font;
    SpriteAtlas sprites;
    std::string fontError;  // why text will not show, when the font did not load
};
Atlases paintAtlases();

struct FrameStats {
    int drawCalls = 0;
    int meshInstances = 0;
    int quads = 0;
};

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Loads GL entry points through `lookup` and makes every resource; false with a one-line reason.
    // The programs of `first` (Auto: the tier the driver's name suggests) are built now, proving the
    // shaders build; another tier's are built when it first draws.
    // The atlases are painted here unless they are given.
    bool init(void* (*lookup)(const char*), std::string& error, Quality first = Quality::Auto,
              Atlases atlases = paintAtlases());
    // Draws a frame at `drawable` pixels (the layout is in `points`) and copies it to the window's
    // framebuffer, ready to swap.
    void renderFrame(const glm::ivec2& drawable, const glm::vec2& points);
    // The last frame as RGB rows from the top; false before the first frame.
    bool readLastFrame(std::vector<uint8_t>& rgb, int& width, int& height);
    const FrameStats& stats() const;

    // The tier to draw at from the next frame on (Auto means High); targets and the shadow map are
    // made anew when it changes.
    void setQuality(Quality q);
    Quality quality() const;
    // The driver's name for itself (GL_RENDERER), known after init.
    const std::string& glRenderer() const;
    // Off for offscreen use: frames stay in the renderer's own target and are not copied to the window.
    void setPresent(bool present);
    // Waits until every command so far has been drawn.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine::render
