// The SDL2 + OpenGL window backend.
#pragma once
#include <memory>
#include <string>

#include "engine/platform/backend.hpp"
#include "engine/render/quality.hpp"

namespace engine {

struct WindowConfig {
    int width = 540;
    int height = 960;
    std::string title = "Oxbrine";
    bool vsync = true;
    int targetFrameRate = 60;
    // Auto starts from the GL driver's name and steps down while frames are late; a tier is kept as given.
    render::Quality quality = render::Quality::Auto;
};

// True when a display server is reachable (DISPLAY or WAYLAND_DISPLAY set).
bool displayAvailable();
// Null with a one-line reason when no window can be made.
std::unique_ptr<Backend> createWindowBackend(const WindowConfig& config, std::string& error);

}  // namespace engine
