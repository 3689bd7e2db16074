/*
 * Makes the cube that waits at the spawn zone and records it as CurrentCube. Each request gets its
 * entity from BeginCube and its object from CubePool::Take, and only then is the previous waiting
 * cube retired. The body is not released here, unlike that of a field cube.
 */
#include "game/cubes/spawn_cube_system.hpp"

#include "engine/scene/object_store.hpp"
#include "game/core/helper.hpp"
#include "game/core/runtime_data.hpp"
#include "game/core/scene_data.hpp"
#include "game/core/static_data.hpp"
#include "game/cubes/cube_pool.hpp"
#include "game/cubes/cube_view.hpp"
#include "game/cubes/new_cube.hpp"
#include "game/cubes/spawn_zone.hpp"
#include "game/flow/power_up_button.hpp"

namespace Oxbrine {

void SpawnCubeSystem::Inject(ecs::Injector& in) {
    _world = &in.world();
    _requests = &_world->filter<SpawnCube>();
    _sceneData = in.get<SceneData>();
    _staticData = in.get<StaticData>();
    _runtimeData = in.get<RuntimeData>();
}

void SpawnCubeSystem::Run() {
    RuntimeData& rt = *_runtimeData;
    for (ecs::Entity request : *_requests) {
        const SpawnCube spawn = _world->get<SpawnCube>(request);
        const NewCube made = BeginCube(*_world, rt, spawn.CubeType, spawn.Number, Name());
        const ecs::Entity e = made.Entity;
        const int32_t number = made.Number;
        // Taken while the waiting cube is still out of the pool, so the new cube can't be the very
        // object that is retired below.
        engine::GameObject& go = CubePool::Take(*made.Template, _sceneData->SpawnZone->transform().position(),
                                                glm::quat(1, 0, 0, 0));
        CubeView* view = go.getInChildren<CubeView>();
        _world->get<Cube>(e) = Cube{view, number};
        _world->get<TransformRef>(e).value = go.handle();
        _world->get<Updated>(e);
        // Before the view's start routine runs, so it does not register a second entity.
        view->Entity = e;
        // A reused cube may come back with its trail object active, so it is hidden explicitly.
        if (auto* trail = view->Trail.get()) trail->gameObject().setActive(false);
        if (auto* anim = view->Animator.get()) anim->setTrigger(view->StartTrigger);
        Helper::SetLayerRecursively(go, _staticData->CubeLayer);

        // A bomb, or a second request in one run, replaces the waiting cube.
        if (CubeView* waiting = rt.CurrentCube.get()) {
            // The entity ends first: Give clears the view's Entity field and leaves ending the
            // entity to its caller.
            if (waiting->Entity.alive()) _world->destroy(waiting->Entity);
            CubePool::Give(waiting->gameObject());
        }
        // A bomb leaves the ramp standing; any other cube removes it, with the effect played where
        // it stood.
        if (spawn.CubeType != CubeType::Bomb)
            if (RampView* ramp = rt.Ramp.get()) {
                if (_staticData->RampDestroyEffect)
                    _staticData->RampDestroyEffect->instantiate(ramp->transform().position(),
                                                                glm::quat(1, 0, 0, 0));
                engine::destroy(ramp->gameObject());
                rt.Ramp.reset();
            }
        // Assigned after the old cube is retired, so that a second request in the same run finds
        // this one as the waiting cube.
        rt.CurrentCube = view;
        _world->get<SaveField>(_world->create());
    }
}

}  // namespace Oxbrine
