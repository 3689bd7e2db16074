// Camera shake: impulse sources push decaying oscillations onto every listener.
#include <cmath>
#include <vector>

#include "engine/core/accessibility.hpp"
#include "engine/core/context.hpp"
#include "engine/render/render.hpp"
#include "engine/scene/game_object.hpp"
#include "engine/scene/object_store.hpp"
#include "engine/time/clock.hpp"

namespace engine {

namespace {
// The game's listeners, in waking order: an impulse comes with every merge, and a walk of every
// component (a scene keeps hundreds of cubes made ahead) would cost more than the shake itself.
struct ShakeListeners {
    std::vector<CameraShakeListener*> all;
};
}  // namespace

void ImpulseSource::generateImpulse() {
    for (CameraShakeListener* l : context().state<ShakeListeners>().all)
        if (l->enabled && !l->gameObject().destroying()) l->addImpulse(strength, duration, frequency);
}

void CameraShakeListener::awake() {
    context().state<ShakeListeners>().all.push_back(this);
}

void CameraShakeListener::onDestroy() {
    std::erase(context().state<ShakeListeners>().all, this);
}

void CameraShakeListener::start() {
    applied_ = glm::vec3(0.0f);
}

void CameraShakeListener::addImpulse(float strength, float duration, float frequency) {
    if (!(duration > 0.0f) || !(strength > 0.0f) || accessibilityOrDefault().reducedMotion) return;
    // A new shake replaces the oldest one when all slots are busy.
    int slot = 0;
    if (count_ < int(shakes_.size())) {
        slot = count_++;
    } else {
        for (int i = 1; i < count_; ++i)
            if (shakes_[size_t(i)].age > shakes_[size_t(slot)].age) slot = i;
    }
    seed_ = seed_ * 1664525u + 1013904223u;
    const float a = float(seed_ >> 8) * (6.2831853f / 16777216.0f);
    // Mostly sideways and vertical: a shake along the view axis is hardly seen.
    const glm::vec3 axis = glm::normalize(glm::vec3(std::cos(a), std::sin(a), 0.25f * std::sin(3.0f * a)));
    shakes_[size_t(slot)] = {strength, duration, frequency, 0.0f, axis};
}

int CameraShakeListener::activeImpulses() const {
    return count_;
}

void CameraShakeListener::lateUpdate() {
    Transform& t = transform();
    const glm::vec3 rest = t.localPosition - applied_;
    if (count_ == 0) {
        t.localPosition = rest;
        applied_ = glm::vec3(0.0f);
        return;
    }
    const float dt = clock().deltaTime;
    glm::vec3 offset(0.0f);
    for (int i = 0; i < count_;) {
        Shake& s = shakes_[size_t(i)];
        s.age += dt;
        if (s.age >= s.duration) {
            s = shakes_[size_t(--count_)];
            continue;
        }
        const float k = 1.0f - s.age / s.duration;
        const float w = 6.2831853f * s.frequency * s.age;
        // Two incommensurate sines give a less mechanical wobble than one.
        const glm::vec3 side = glm::normalize(glm::cross(s.axis, glm::vec3(0, 0, 1)));
        offset += s.strength * k * k * (s.axis * std::sin(w) + side * 0.5f * std::sin(1.7f * w + 1.3f));
        ++i;
    }
    t.localPosition = rest + offset;
    applied_ = offset;
}

}  // namespace engine
