// Comfort settings the engine applies everywhere: reduced motion (no camera shake, shorter tweens) and
// the UI scale. The game sets them from the player's settings.
#pragma once

namespace engine {

struct Accessibility {
    bool reducedMotion = false;
    float uiScale = 1.0f;  // multiplies every canvas's scale factor
    // Tweens run this much of their length under reduced motion.
    static constexpr float ReducedTweenScale = 0.4f;
    float tweenScale() const { return reducedMotion ? ReducedTweenScale : 1.0f; }
};

// The current game's settings; the defaults when no game is current.
Accessibility& accessibility();
const Accessibility& accessibilityOrDefault();

}  // namespace engine
