// Tweens bound to a scene object: float tweens with easing, punch-scale and delayed calls. A tween
// whose object is destroyed stops without completing.
#pragma once
#include <glm/glm.hpp>
#include <vector>

#include "engine/core/inline_function.hpp"
#include "engine/scene/handle.hpp"

namespace engine {

class Transform;

enum class Ease { Linear, OutQuad, InOutQuad, OutBack, OutCubic };
float applyEase(Ease e, float t);

class Tweens {
public:
    // Kept in place, so that scheduling a tween allocates nothing.
    using Apply = InlineFunction<void(float)>;
    using Done = InlineFunction<void()>;

    // With room for the tweens of a busy stretch of play (the labels and pops of a chain), so that play
    // reaching it allocates nothing.
    Tweens() {
        items_.reserve(kRoom);
        scratch_.reserve(kRoom);
    }

    // Drives apply(value) from `from` to `to` over duration after delay; onComplete after the last value.
    void add(ObjectHandle owner, float from, float to, float duration, Apply apply, Done onComplete = {},
             float delay = 0.0f, Ease ease = Ease::Linear);
    // Calls fn after delay seconds of the frame clock.
    void delayedCall(ObjectHandle owner, float delay, Done fn) {
        add(owner, 0, 1, 0, {}, std::move(fn), delay);
    }
    // Shakes the local scale around its value at start: punch per axis, vibrato oscillations,
    // elasticity 0..1 (how far it swings back past the rest scale); ease shapes the time of the swing.
    void punchScale(Transform& target, glm::vec3 punch, float duration, int vibrato = 10,
                    float elasticity = 1.0f, float delay = 0.0f, Ease ease = Ease::Linear);

    void advance(float dt);
    void prune();
    size_t count() const { return items_.size(); }

private:
    static constexpr size_t kRoom = 64;
    struct Item {
        ObjectHandle owner;
        float from, to, duration, delay, elapsed = 0;
        Apply apply;
        Done done;
        Ease ease;
        bool begun = false;
        // A punch-scale tween is stepped here rather than through closures, which would allocate.
        struct Punch {
            glm::vec3 amount{0.0f}, rest{0.0f};
            float oscillations = 1.0f, elasticity = 1.0f;
            bool rested = false;  // the rest scale is read when the punch begins
        };
        bool punching = false;
        Punch punch;
    };
    void stepPunch(Item& it, float t) const;
    const glm::vec3* runningPunchRest(ObjectHandle owner, const Item* self) const;

    std::vector<Item> items_;
    std::vector<Item> scratch_;
};

// The running engine's tweens.
Tweens& tweens();

}  // namespace engine
