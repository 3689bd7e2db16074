#include "engine/input/keyboard.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/context.hpp"
#include "engine/input/pointer.hpp"

namespace engine {
namespace {

// Where a key-driven press starts, as fractions of the window: the open field above the launch point,
// clear of the UI and of the power-up pads.
constexpr glm::vec2 Anchor{0.5f, 0.42f};
// The longest pull as a fraction of the window height, and how fast keys change it and the aim.
constexpr float MaxPull = 0.2f;
constexpr float PullPerSecond = 0.25f;
constexpr float FirstPull = 0.5f;  // of MaxPull, so the first arrow key already shows an aim
constexpr float MaxAngle = 1.05f;  // radians either side of straight ahead
constexpr float TurnPerSecond = 1.2f;

struct KeyAim {
    bool aiming = false;
    bool tapping = false;  // a press made by a lone shoot key, released on the next frame
    float angle = 0.0f;
    float pull = 0.0f;  // fraction of the window height
};

}  // namespace

Keyboard& keyboard() {
    return context().state<Keyboard>();
}

void aimWithKeys(Keyboard& keys, Pointer& pointer, glm::vec2 screen, float dt) {
    KeyAim& aim = context().state<KeyAim>();
    const glm::vec2 anchor = Anchor * screen;
    if (aim.tapping) {
        aim.tapping = false;
        pointer.position = anchor;
        pointer.held = false;
        pointer.up = true;
        return;
    }
    // The mouse or a finger takes over from the keys at once.
    if (pointer.down) {
        aim.aiming = false;
        return;
    }
    const bool fire = keys.shoot || keys.enter;
    const bool steering = keys.left || keys.right || keys.pullMore || keys.pullLess;
    if (!aim.aiming && !steering) {
        if (fire && !pointer.held) {
            // Nothing aimed: a tap, which starts a game waiting on the start screen.
            keys.shoot = keys.enter = false;
            pointer.position = anchor;
            pointer.held = pointer.down = true;
            aim.tapping = true;
        }
        return;
    }
    if (!aim.aiming) {
        if (pointer.held) return;  // a mouse drag is under way
        aim = KeyAim{true, false, 0.0f, FirstPull * MaxPull};
        pointer.position = anchor;
        pointer.held = pointer.down = true;
        return;
    }
    if (fire) {
        keys.shoot = keys.enter = false;
        aim.aiming = false;
        pointer.held = false;
        pointer.up = true;
        return;
    }
    const float turn = float(keys.right) - float(keys.left);
    const float pull = float(keys.pullMore) - float(keys.pullLess);
    aim.angle = std::clamp(aim.angle + turn * TurnPerSecond * dt, -MaxAngle, MaxAngle);
    aim.pull = std::clamp(aim.pull + pull * PullPerSecond * dt, 0.0f, MaxPull);
    // The pulled point lies behind the anchor, opposite the aim: aiming right pulls to the left.
    const float reach = aim.pull * screen.y;
    pointer.position = anchor + glm::vec2(-std::sin(aim.angle), std::cos(aim.angle)) * reach;
    pointer.held = true;
}

}  // namespace engine
