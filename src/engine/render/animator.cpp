// The appearing animation: a grow with a slight overshoot, driven by a named trigger.
#include "engine/render/render.hpp"
#include "engine/scene/game_object.hpp"
#include "engine/time/clock.hpp"

namespace engine {

float Animator::scaleAt(float fraction) const {
    const float x = glm::clamp(fraction, 0.0f, 1.0f);
    // Back-out easing: passes 1 at about 70 % and settles back, a ~10 % overshoot.
    constexpr float c1 = 1.70158f, c3 = c1 + 1.0f;
    const float e = 1.0f + c3 * (x - 1.0f) * (x - 1.0f) * (x - 1.0f) + c1 * (x - 1.0f) * (x - 1.0f);
    return from + (1.0f - from) * e;
}

void Animator::setTrigger(const std::string& name) {
    if (name != trigger) return;
    playing_ = true;
    t_ = 0.0f;
    transform().localScale = glm::vec3(scaleAt(0.0f));
}

void Animator::update() {
    if (!playing_) return;
    t_ += clock().deltaTime;
    const float f = duration > 0.0f ? t_ / duration : 1.0f;
    transform().localScale = glm::vec3(scaleAt(f));
    if (f >= 1.0f) {
        playing_ = false;
        transform().localScale = glm::vec3(1.0f);
    }
}

}  // namespace engine
