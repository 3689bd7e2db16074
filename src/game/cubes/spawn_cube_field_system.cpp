/*
 * Turns each SpawnCubeCubeDesc request into a cube already in play. BeginCube supplies the entity,
 * number and template, CubePool::Take supplies the posed object, and the loop then ties the two
 * together. OnField and LifeTime are set at once, as no launch precedes them.
 */
#include "game/cubes/spawn_cube_field_system.hpp"

#include "engine/scene/transform.hpp"
#include "engine/time/clock.hpp"
#include "game/core/helper.hpp"
#include "game/core/runtime_data.hpp"
#include "game/core/scene_data.hpp"
#include "game/core/static_data.hpp"
#include "game/cubes/cube_pool.hpp"
#include "game/cubes/cube_view.hpp"
#include "game/cubes/new_cube.hpp"

namespace Oxbrine {

void SpawnCubeFieldSystem::Inject(ecs::Injector& in) {
    _world = &in.world();
    _requests = &_world->filter<SpawnCubeCubeDesc>();
    _sceneData = in.get<SceneData>();
    _staticData = in.get<StaticData>();
    _runtimeData = in.get<RuntimeData>();
}

void SpawnCubeFieldSystem::Run() {
    RuntimeData& rt = *_runtimeData;
    for (ecs::Entity request : *_requests) {
        const CubeDesc desc = _world->get<SpawnCubeCubeDesc>(request).CubeDesc;
        const NewCube made = BeginCube(*_world, rt, desc.Type, desc.Number, Name());
        const ecs::Entity e = made.Entity;
        const int32_t number = made.Number;
        engine::GameObject& go =
            CubePool::Take(*made.Template, desc.Position, engine::quatFromEuler(desc.Rotation));
        // Sized at once, so the field does not visibly resize on its first frame.
        if (_world->has<Resizable>(e)) go.transform().localScale = rt.GetSize(number);
        CubeView* view = go.getInChildren<CubeView>();
        _world->get<Cube>(e) = Cube{view, number};
        _world->get<TransformRef>(e).value = go.handle();
        _world->get<Updated>(e);
        _world->get<OnField>(e);
        _world->get<LifeTime>(e).value = float(engine::time::now());
        // Follows Take, because a reused cube has just had its template's body modes restored and
        // would otherwise keep those.
        view->Release();
        // Set before the view's start routine runs, which would otherwise register another entity
        // for this cube.
        view->Entity = e;
    }
}

}  // namespace Oxbrine
