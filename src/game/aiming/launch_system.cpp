/*
 * Turns the Launch that aiming leaves on a cube into an actual shot. Inject must come before Run,
 * since it caches the filter and the shared data. A cube that is not ready keeps its Launch and is
 * tried again on the next Run; a launched one loses it, so each request fires once.
 */
#include "game/aiming/launch_system.hpp"

#include "engine/physics/physics.hpp"
#include "engine/render/render.hpp"
#include "engine/time/clock.hpp"
#include "game/core/components.hpp"
#include "game/core/helper.hpp"
#include "game/core/run_stats.hpp"
#include "game/core/runtime_data.hpp"
#include "game/core/static_data.hpp"
#include "game/cubes/cube_view.hpp"

namespace Oxbrine {

void LaunchSystem::Inject(ecs::Injector& in) {
    _world = &in.world();
    _launches = &_world->filter<Cube, Launch>();
    _staticData = in.get<StaticData>();
    _runtimeData = in.get<RuntimeData>();
}

void LaunchSystem::Run() {
    for (ecs::Entity e : *_launches) {
        CubeView* view = _world->get<Cube>(e).view.get();
        if (!view) continue;
        // Held back until the appearing animation has grown the cube past a tenth of its size.
        engine::Animator* animator = view->Animator.get();
        if (animator && !(animator->transform().localScale.x > 0.1f)) continue;

        const float power = _world->get<Launch>(e).power;
        _world->get<MoveForward>(e);
        _world->get<LifeTime>(e).value = float(engine::time::now());
        if (engine::RigidBody* body = view->Body.get()) {
            // A kinematic body ignores impulses, so the flag is cleared before the push.
            body->isKinematic = false;
            // Bombs get gravity; ordinary cubes fly without it.
            body->useGravity = view->CubeType != CubeType::None;
            body->addImpulse(view->transform().forward() * _staticData->LaunchPower * power);
        }
        if (engine::TrailRenderer* trail = view->Trail.get()) trail->gameObject().setActive(true);
        Helper::SetLayerRecursively(view->gameObject(), _staticData->NormalLayer);
        // Clearing the current cube also stops the aiming system, which returns early without one.
        if (_runtimeData->CurrentCube.get() == view) _runtimeData->CurrentCube.reset();
        _world->del<Launch>(e);
        RunStats::Get().Shots += 1;
    }
}

}  // namespace Oxbrine
