/*
 * Links a cube's scene object to its ECS entity and lets the object be used again. Contacts from
 * physics go into the entity's Collided component. A cube without an entity registers itself one
 * frame after its start. For reuse, awake records the template's values, CubePool::Give asks Whole
 * and then calls Reissue, and CubePool::Take calls Restore before the object is active again.
 */
#include "game/cubes/cube_view.hpp"

#include "engine/registry/registry.hpp"
#include "engine/scene/content.hpp"
#include "engine/scene/object_store.hpp"
#include "engine/time/clock.hpp"
#include "game/core/components.hpp"

namespace Oxbrine {

void CubeView::OnContact(const engine::Collision& c) {
    // Contacts are dropped while the cube has no living entity, as before registration or after
    // the pool has cleared the field.
    if (!Entity.alive()) return;
    // One contact is held per entity: a later report overwrites an earlier one.
    Entity.world()->get<Collided>(Entity).other = c;
}

void CubeView::awake() {
    // Restore depends on these values, so they are taken before play changes them.
    _scale = transform().localScale;
    if (auto* b = Body.get()) {
        _kinematic = b->isKinematic;
        _gravity = b->useGravity;
    }
    if (auto* c = Collider.get()) _trigger = c->isTrigger;
    if (auto* t = Trail.get()) _autodestruct = t->autodestruct;
}

void CubeView::start() {
    // A spawned cube has its entity already; only cubes a scene placed register themselves.
    if (!Entity.alive()) startRoutine(RegisterRoutine());
}

void CubeView::Restore() {
    transform().localScale = _scale;
    if (auto* b = Body.get()) {
        b->isKinematic = _kinematic;
        b->useGravity = _gravity;
    }
    if (auto* c = Collider.get()) c->setTrigger(_trigger);
    if (auto* t = Trail.get()) {
        t->clear();
        t->autodestruct = _autodestruct;
    }
}

bool CubeView::Whole() const {
    // Unset, or still there.
    const auto whole = [](const auto& ref) { return ref.object().generation == 0 || ref.alive(); };
    // A part the template never had passes, but one that was set and has since been destroyed
    // makes the cube unfit for reuse.
    if (!whole(Trail) || !whole(Body) || !whole(Renderer) || !whole(Collider) || !whole(Animator))
        return false;
    for (const auto& label : Label)
        if (!whole(label)) return false;
    return true;
}

engine::Routine CubeView::RegisterRoutine() {
    co_await engine::nextFrame();
    // Checked again because an entity may have been assigned during the frame's wait; a second one
    // would represent the same cube twice.
    if (Entity.alive()) co_return;
    auto* world = engine::Registry::Get<ecs::World>();
    if (!world || world->destroyed()) co_return;
    Entity = world->create();
    world->get<Cube>(Entity) = Cube{this, Number};
    world->get<TransformRef>(Entity).value = gameObject().handle();
    world->get<Updated>(Entity);
    world->get<OnField>(Entity);
    world->get<Resizable>(Entity);
    world->get<LifeTime>(Entity).value = float(engine::time::now());
    Release();
}

void CubeView::Release() {
    if (auto* t = Trail.get()) t->gameObject().setActive(false);
    if (auto* b = Body.get()) {
        b->isKinematic = false;
        b->useGravity = true;
    }
}

void CubeView::Reissue() {
    // The handles change first; the part references below are then renewed, since the old ones
    // would no longer resolve.
    gameObject().store().reissue(gameObject());
    // The parts are the template's own objects below the view, whole (see Whole) when this is called.
    Trail = Trail.unchecked();
    Body = Body.unchecked();
    Renderer = Renderer.unchecked();
    Collider = Collider.unchecked();
    Animator = Animator.unchecked();
    for (auto& label : Label) label = label.unchecked();
}

void CubeView::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    ctx.read(j, "Number", Number);
    ctx.readRef<engine::TrailRenderer>(j, "Trail", Trail);
    ctx.readRef<engine::RigidBody>(j, "Body", Body);
    ctx.readRef<engine::MeshRenderer>(j, "Renderer", Renderer);
    ctx.readRef<engine::Collider>(j, "Collider", Collider);
    ctx.readRef<engine::Animator>(j, "Animator", Animator);
    if (j.contains("Label")) {
        if (!j["Label"].is_array()) ctx.fail("Label", "expected a list of object paths");
        // A list in the data replaces the labels already held instead of adding to them.
        Label.clear();
        for (auto& p : j["Label"]) {
            if (!p.is_string()) ctx.fail("Label", "expected a list of object paths");
            auto* label = ctx.object(p.get<std::string>(), "Label").get<engine::TextLabel>();
            if (!label) ctx.fail("Label", "object '" + p.get<std::string>() + "' has no TextLabel");
            Label.emplace_back(label);
        }
    }
    ctx.read(j, "StartTrigger", StartTrigger);
    // Without the key, the current type serves as the default and stays as it is.
    const std::string type =
        ctx.getString(j, "CubeType", CubeType == Oxbrine::CubeType::Bomb ? "Bomb" : "None");
    if (type == "None")
        CubeType = Oxbrine::CubeType::None;
    else if (type == "Bomb")
        CubeType = Oxbrine::CubeType::Bomb;
    else
        ctx.fail("CubeType", "expected None or Bomb");
}

}  // namespace Oxbrine
