#include "engine/tween/tween.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/accessibility.hpp"
#include "engine/scene/game_object.hpp"
#include "engine/scene/transform.hpp"

namespace engine {

float applyEase(Ease e, float t) {
    switch (e) {
        case Ease::Linear:
            return t;
        case Ease::OutQuad:
            return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad:
            return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
        case Ease::OutCubic:
            return 1 - std::pow(1 - t, 3.0f);
        case Ease::OutBack: {
            const float c1 = 1.70158f, c3 = c1 + 1;
            return 1 + c3 * std::pow(t - 1, 3.0f) + c1 * std::pow(t - 1, 2.0f);
        }
    }
    return t;
}

void Tweens::add(ObjectHandle owner, float from, float to, float duration, Apply apply, Done onComplete,
                 float delay, Ease ease) {
    // Reduced motion shortens every animation (its start delay too, so animations keep their order);
    // a bare delayed call is a timer, not motion, and keeps its time.
    const float k = apply ? accessibilityOrDefault().tweenScale() : 1.0f;
    duration *= k;
    delay *= k;
    items_.push_back(
        Item{owner, from, to, duration, delay, 0.0f, std::move(apply), std::move(onComplete), ease});
}

void Tweens::punchScale(Transform& target, glm::vec3 punch, float duration, int vibrato, float elasticity,
                        float delay, Ease ease) {
    // Motion: reduced motion shortens it as any tween with values.
    const float k = accessibilityOrDefault().tweenScale();
    Item it{target.gameObject().handle(), 0, 1, duration * k, delay * k, 0.0f, {}, {}, ease};
    it.punching = true;
    it.punch = {punch, target.localScale, float(std::max(1, vibrato)), elasticity, false};
    items_.push_back(std::move(it));
}

void Tweens::stepPunch(Item& it, float t) const {
    GameObject* o = it.owner.get();
    if (!o) return;
    Item::Punch& p = it.punch;
    // The rest scale is read when the punch begins, not when it is scheduled; a punch that begins
    // while another shakes the same object takes that one's rest, or both would settle mid-swing.
    if (!p.rested) {
        p.rested = true;
        const glm::vec3* running = runningPunchRest(it.owner, &it);
        p.rest = running ? *running : o->transform().localScale;
    }
    // Decaying oscillation; negative half-waves are scaled by elasticity.
    float wave = std::sin(t * p.oscillations * 3.14159265f);
    if (wave < 0) wave *= p.elasticity;
    o->transform().localScale = p.rest + p.amount * wave * (1.0f - t);
}

const glm::vec3* Tweens::runningPunchRest(ObjectHandle owner, const Item* self) const {
    // Both lists: during advance() the tweens not yet visited are still in scratch_.
    for (const auto* list : {&items_, &scratch_})
        for (const Item& i : *list)
            if (i.begun && i.punching && &i != self && i.owner == owner) return &i.punch.rest;
    return nullptr;
}

void Tweens::advance(float dt) {
    scratch_.clear();
    scratch_.swap(items_);
    for (auto& it : scratch_) {
        if (!it.owner.alive()) continue;
        float step = dt;
        if (it.delay > 0) {
            it.delay -= dt;
            if (it.delay > 0) {
                items_.push_back(std::move(it));
                continue;
            }
            step = -it.delay;  // carry the rest of the frame into the tween
            it.delay = 0;
        }
        it.begun = true;
        it.elapsed += step;
        const float t = it.duration > 0 ? std::min(1.0f, it.elapsed / it.duration) : 1.0f;
        const float value = it.from + (it.to - it.from) * applyEase(it.ease, t);
        if (it.punching) {
            stepPunch(it, value);
        } else if (it.apply) {
            it.apply(value);
        }
        if (t >= 1.0f) {
            if (it.punching) {
                if (GameObject* o = it.owner.get()) o->transform().localScale = it.punch.rest;
            } else if (it.done && it.owner.alive()) {
                it.done();
            }
        } else {
            items_.push_back(std::move(it));
        }
    }
    scratch_.clear();
}

void Tweens::prune() {
    std::erase_if(items_, [](const Item& it) { return !it.owner.alive(); });
}

}  // namespace engine
