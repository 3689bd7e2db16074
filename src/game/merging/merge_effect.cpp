#include "game/merging/merge_effect.hpp"

#include <fmt/format.h>

#include "engine/core/accessibility.hpp"
#include "engine/scene/content.hpp"
#include "engine/scene/object_store.hpp"
#include "engine/time/clock.hpp"
#include "engine/tween/tween.hpp"

namespace Oxbrine {

void MergeEffect::SetNumber(int number, const glm::vec4& color) {
    if (auto* l = Label.get()) l->text = fmt::format("+{0}", number);
    // It is drawn once before its first update, so it must face the camera already.
    FaceTarget();
    using Mode = engine::MinMaxColor::Mode;
    // Reduced motion: no burst of sparks, which flashes; the rising number stays.
    const bool still = engine::accessibility().reducedMotion;
    for (auto& ref : ParticleSystems) {
        engine::ParticleSystem* ps = ref.get();
        if (!ps) continue;
        if (still) ps->playOnStart = false;
        auto& c = ps->main.startColor;
        if (c.mode == Mode::Color) {
            c.colorMin *= color;
        } else if (c.mode == Mode::TwoColors) {
            c.colorMin *= color;
            c.colorMax *= color;
        }
    }
}

void MergeEffect::start() {
    _born = engine::time::now();
    if (auto* l = Label.get()) baseColor_ = l->color;
    engine::tweens().delayedCall(gameObject().handle(), LifeTime, [h = gameObject().handle()] {
        if (auto* o = h.get()) engine::destroy(*o);
    });
}

void MergeEffect::FaceTarget() {
    engine::TextLabel* l = Label.get();
    engine::GameObject* target = TargetTransform.get();
    if (l && target) l->transform().setRotation(target->transform().rotation());
}

void MergeEffect::update() {
    engine::TextLabel* l = Label.get();
    if (!l) return;
    FaceTarget();
    // Rise and fade over the second half of the life.
    const float age = float(engine::time::now() - _born);
    l->transform().localPosition.y += RiseSpeed * engine::time::delta();
    const float fade = LifeTime > 0 ? glm::clamp(2.0f - 2.0f * age / LifeTime, 0.0f, 1.0f) : 1.0f;
    l->color.a = baseColor_.a * fade;
}

void MergeEffect::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    ctx.readRef<engine::TextLabel>(j, "Label", Label);
    ctx.read(j, "LifeTime", LifeTime);
    ctx.read(j, "RiseSpeed", RiseSpeed);
    if (j.contains("ParticleSystems")) {
        if (!j["ParticleSystems"].is_array()) ctx.fail("ParticleSystems", "expected a list of object paths");
        for (auto& p : j["ParticleSystems"]) {
            if (!p.is_string()) ctx.fail("ParticleSystems", "expected a list of object paths");
            auto* ps = ctx.object(p.get<std::string>(), "ParticleSystems").get<engine::ParticleSystem>();
            if (!ps) ctx.fail("ParticleSystems", "object has no ParticleSystem");
            ParticleSystems.emplace_back(ps);
        }
    }
}

}  // namespace Oxbrine
