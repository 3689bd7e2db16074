// The primary pointer as plain data: the backend (or a scripted player) fills it once per frame.
#pragma once
#include <glm/glm.hpp>

namespace engine {

struct Pointer {
    bool held = false;         // pressed now
    bool down = false;         // went down this frame
    bool up = false;           // went up this frame
    glm::vec2 position{0.0f};  // window points, origin at the top left, y down
};

// The running engine's pointer record.
Pointer& pointer();

}  // namespace engine
