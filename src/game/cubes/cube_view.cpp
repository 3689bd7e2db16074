#include "game/cubes/cube_view.hpp"

#include "engine/registry/registry.hpp"
#include "engine/scene/content.hpp"
#include "engine/time/clock.hpp"
#include "game/core/components.hpp"

namespace Oxbrine {

void CubeView::OnContact(const engine::Collision& c) {
    if (!Entity.alive()) return;
    Entity.world()->get<Collided>(Entity).other = c;
}

void CubeView::start() {
    startRoutine(RegisterRoutine());
}

engine::Routine CubeView::RegisterRoutine() {
    co_await engine::nextFrame();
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

void CubeView::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    ctx.read(j, "Number", Number);
    ctx.readRef<engine::TrailRenderer>(j, "Trail", Trail);
    ctx.readRef<engine::RigidBody>(j, "Body", Body);
    ctx.readRef<engine::MeshRenderer>(j, "Renderer", Renderer);
    ctx.readRef<engine::Collider>(j, "Collider", Collider);
    ctx.readRef<engine::Animator>(j, "Animator", Animator);
    if (j.contains("Label")) {
        if (!j["Label"].is_array()) ctx.fail("Label", "expected a list of object paths");
        Label.clear();
        for (auto& p : j["Label"]) {
            if (!p.is_string()) ctx.fail("Label", "expected a list of object paths");
            auto* label = ctx.object(p.get<std::string>(), "Label").get<engine::TextLabel>();
            if (!label) ctx.fail("Label", "object '" + p.get<std::string>() + "' has no TextLabel");
            Label.emplace_back(label);
        }
    }
    ctx.read(j, "StartTrigger", StartTrigger);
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
