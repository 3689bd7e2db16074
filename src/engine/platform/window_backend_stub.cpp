/*
 * Offers the window backend's interface without a window: creation always fails with a reason,
 * whatever the display check reports.
 */
#include <cstdlib>

#include "engine/platform/window_backend.hpp"

namespace engine {

bool displayAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

std::unique_ptr<Backend> createWindowBackend(const WindowConfig&, std::string& error) {
    error = "the window backend is not built yet";
    return nullptr;
}

}  // namespace engine
