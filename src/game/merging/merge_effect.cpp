/*
 * Plays the effect of one merge, a rising number with an optional chain label and particle bursts,
 * on objects reused through a pool in the engine context. Spawn hands out a retired or new effect,
 * SetNumber and SetChain then adjust it, start schedules its retirement, and update moves and
 * fades the labels. The adjustments change the authored values in place, so awake saves those and
 * Restore puts them back before the next use.
 */
#include "game/merging/merge_effect.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/core/accessibility.hpp"
#include "engine/core/context.hpp"
#include "engine/scene/content.hpp"
#include "engine/scene/object_store.hpp"
#include "engine/time/clock.hpp"
#include "engine/tween/tween.hpp"

namespace Oxbrine {

namespace {

// Every merge effect this game made, by template; retired ones are made ready again instead of new.
struct MergeEffectPool {
    struct Entry {
        const engine::Prefab* prefab;
        engine::ObjectHandle root;
    };
    // An entry stays listed while its effect plays; the effect's own _retired flag, not its place
    // here, tells whether it may be reused.
    std::vector<Entry> entries;
};

void saveLabel(engine::TextLabel* l, auto& state) {
    if (!l) return;
    state.position = l->transform().localPosition;
    state.rotation = l->transform().localRotation;
    state.color = l->color;
    state.text = l->text;
}

void restoreLabel(engine::TextLabel* l, const auto& state) {
    if (!l) return;
    l->transform().localPosition = state.position;
    l->transform().localRotation = state.rotation;
    l->color = state.color;
    l->text = state.text;
}

}  // namespace

// Returns null when the template holds no MergeEffect, so the result needs a check.
MergeEffect* MergeEffect::Spawn(const engine::Prefab& prefab, const glm::vec3& position) {
    auto& entries = engine::context().state<MergeEffectPool>().entries;
    // Objects of an earlier scene are gone with it.
    std::erase_if(entries, [](const MergeEffectPool::Entry& e) { return !e.root.get(); });
    for (const auto& e : entries) {
        if (e.prefab != &prefab) continue;
        engine::GameObject* root = e.root.get();
        MergeEffect* effect = root->getInChildren<MergeEffect>();
        if (!effect || !effect->_retired || root->destroying()) continue;
        root->transform().setPosition(position);
        root->transform().setRotation(glm::quat(1, 0, 0, 0));
        effect->Restore();
        // Retire hides the object that carries the effect, which may be a child of the root, so
        // that same object is shown again.
        effect->gameObject().setActive(true);
        root->store().restart(*root);
        return effect;
    }
    engine::GameObject& root = prefab.instantiate(position, glm::quat(1, 0, 0, 0));
    MergeEffect* effect = root.getInChildren<MergeEffect>();
    if (effect) entries.push_back({&prefab, root.handle()});
    return effect;
}

// The count is how many should wait, not how many to add: with 3 retired and a count of 5, two are
// made. Effects still playing are left out.
void MergeEffect::Fill(const engine::Prefab& prefab, int count) {
    auto& entries = engine::context().state<MergeEffectPool>().entries;
    std::erase_if(entries, [](const MergeEffectPool::Entry& e) { return !e.root.get(); });
    int waiting = 0;
    for (const auto& e : entries)
        if (const MergeEffect* effect = e.root.get()->getInChildren<MergeEffect>();
            e.prefab == &prefab && effect && effect->_retired)
            ++waiting;
    if (waiting >= count) return;
    entries.reserve(entries.size() + size_t(count - waiting));
    engine::ObjectStore& store = engine::context().objects();
    for (; waiting < count; ++waiting) {
        // Retired before anything wakes, as one that has run its course.
        store.beginBatch();
        engine::GameObject& root = prefab.instantiate(glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
        MergeEffect* effect = root.getInChildren<MergeEffect>();
        if (effect) {
            effect->_retired = true;
            effect->gameObject().setActive(false);
        } else {
            root.setActive(false);
        }
        store.endBatch();
        if (!effect) break;  // a template without the effect is never pooled
        entries.push_back({&prefab, root.handle()});
    }
}

void MergeEffect::awake() {
    saveLabel(Label.get(), _label);
    saveLabel(ChainLabel.get(), _chainLabel);
    _bursts.clear();
    for (auto& ref : ParticleSystems) {
        const engine::ParticleSystem* ps = ref.get();
        // A missing system still gets an entry, because Restore matches _bursts to ParticleSystems
        // by index.
        _bursts.push_back(ps ? BurstState{ps->main, ps->burstCount, ps->playOnStart} : BurstState{});
    }
}

void MergeEffect::Restore() {
    _retired = false;
    restoreLabel(Label.get(), _label);
    restoreLabel(ChainLabel.get(), _chainLabel);
    for (size_t i = 0; i < ParticleSystems.size() && i < _bursts.size(); ++i) {
        engine::ParticleSystem* ps = ParticleSystems[i].get();
        if (!ps) continue;
        ps->main = _bursts[i].main;
        ps->burstCount = _bursts[i].burstCount;
        ps->playOnStart = _bursts[i].playOnStart;
        ps->reset();
    }
}

void MergeEffect::Retire() {
    _retired = true;
    for (auto& ref : ParticleSystems)
        if (engine::ParticleSystem* ps = ref.get()) ps->clear();
    gameObject().setActive(false);
}

// Burst, speed, size and tint are scaled from their current values, so a second call without
// Restore in between would compound them.
void MergeEffect::SetNumber(int number, const glm::vec4& color) {
    if (auto* l = Label.get()) {
        l->text = fmt::format("+{0}", number);
        // The label keeps its own alpha, since start takes that as the level the fade begins from.
        l->color = glm::vec4(glm::vec3(color), l->color.a);
    }
    // It is drawn once before its first update, so it must face the camera already.
    FaceTarget();
    // 2 to 8 burst as authored; every doubling beyond adds a quarter, up to two and a half times.
    const float strength =
        number > 8 ? std::min(1.0f + 0.25f * (std::log2(float(number)) - 3.0f), 2.5f) : 1.0f;
    using Mode = engine::MinMaxColor::Mode;
    // Reduced motion: no burst of sparks, which flashes; the rising number stays.
    const bool still = engine::accessibility().reducedMotion;
    for (auto& ref : ParticleSystems) {
        engine::ParticleSystem* ps = ref.get();
        if (!ps) continue;
        // A 64 has strength 1 + 0.25 * (6 - 3) = 1.75, so 20 particles become 35; from 512 on the
        // strength stays at 2.5.
        ps->burstCount =
            std::min(int(float(ps->burstCount) * strength), engine::ParticleSystem::MaxParticles);
        const float faster = std::sqrt(strength);
        ps->main.startSpeedMin *= faster;
        ps->main.startSpeedMax *= faster;
        ps->main.startSizeMin *= faster;
        ps->main.startSizeMax *= faster;
        if (still) ps->playOnStart = false;
        auto& c = ps->main.startColor;
        // The tint multiplies the authored colour, so a white template takes the merge colour
        // exactly. Other colour modes keep what they were authored with.
        if (c.mode == Mode::Color) {
            c.colorMin *= color;
        } else if (c.mode == Mode::TwoColors) {
            c.colorMin *= color;
            c.colorMax *= color;
        }
    }
}

// Lifts the labels by the chain's place in the stack, wrapping at StackDepth so that long chains
// do not climb without end. With a depth of 4, chain 1 gives step 0, chain 4 gives 3 and chain 5
// gives 0 again. A depth of zero or less means no lift and avoids a modulo by zero.
void MergeEffect::SetChain(int chain) {
    const int step = StackDepth > 0 ? std::max(chain - 1, 0) % StackDepth : 0;
    const float lift = StackStep * float(step);
    if (auto* l = Label.get()) l->transform().localPosition.y += lift;
    if (auto* c = ChainLabel.get()) {
        c->text = chain >= 2 ? fmt::format("x{0}", chain) : "";
        c->transform().localPosition.y += lift;
    }
}

void MergeEffect::start() {
    _born = engine::time::now();
    if (auto* l = Label.get()) baseColor_ = l->color;
    if (auto* c = ChainLabel.get()) _chainAlpha = c->color.a;
    // The call holds a handle instead of this, because the object may be gone with its scene
    // before the time is up.
    engine::tweens().delayedCall(gameObject().handle(), LifeTime, [h = gameObject().handle()] {
        if (auto* o = h.get())
            if (auto* effect = o->get<MergeEffect>()) effect->Retire();
    });
}

// Copies the target's rotation instead of turning towards its position, so labels at different
// places stay parallel to each other.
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
    // With a LifeTime of 1, age 0.25 gives 1.5, clamped to 1, age 0.75 gives 0.5 and age 1 gives
    // 0. A LifeTime of zero or less skips the division and the fade.
    const float fade = LifeTime > 0 ? glm::clamp(2.0f - 2.0f * age / LifeTime, 0.0f, 1.0f) : 1.0f;
    // Taken from the alpha stored in start, as scaling the current one would compound the fade
    // each frame.
    l->color.a = baseColor_.a * fade;
    if (engine::TextLabel* c = ChainLabel.get()) {
        c->transform().setRotation(l->transform().rotation());
        c->transform().localPosition.y += RiseSpeed * engine::time::delta();
        c->color.a = _chainAlpha * fade;
    }
}

void MergeEffect::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    ctx.readRef<engine::TextLabel>(j, "Label", Label);
    ctx.read(j, "LifeTime", LifeTime);
    ctx.read(j, "RiseSpeed", RiseSpeed);
    ctx.readRef<engine::TextLabel>(j, "ChainLabel", ChainLabel);
    ctx.read(j, "StackStep", StackStep);
    ctx.read(j, "StackDepth", StackDepth);
    // The list is optional; without it the particle loops have nothing to do.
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
