/*
 * Carries out the Destroy marks that a lost run or a bomb blast leaves on cubes. Each marked cube
 * leaves an effect at its position, its object goes back to CubePool and its entity is destroyed.
 * One SaveField entity follows the whole batch, and a run without marks creates none.
 */
#include "game/merging/destroy_cube_system.hpp"

#include "engine/scene/object_store.hpp"
#include "game/core/runtime_data.hpp"
#include "game/core/scene_data.hpp"
#include "game/core/static_data.hpp"
#include "game/cubes/cube_pool.hpp"
#include "game/cubes/cube_view.hpp"
#include "game/merging/merge_effect.hpp"

namespace Oxbrine {

void DestroyCubeSystem::Inject(ecs::Injector& in) {
    _world = &in.world();
    _marked = &_world->filter<Cube, TransformRef, Destroy>();
    _staticData = in.get<StaticData>();
    _sceneData = in.get<SceneData>();
    _runtimeData = in.get<RuntimeData>();
}

void DestroyCubeSystem::Run() {
    if (_marked->empty()) return;
    const StaticData& data = *_staticData;
    engine::Camera* camera = _sceneData ? _sceneData->Camera.get() : nullptr;
    for (ecs::Entity e : *_marked) {
        const Cube cube = _world->get<Cube>(e);
        engine::GameObject* go = _world->get<TransformRef>(e).value.get();
        // The cube's view is the second way to the object when TransformRef no longer leads to
        // one.
        if (!go)
            if (CubeView* view = cube.view.get()) go = &view->gameObject();

        if (go && data.MergeEffect) {
            if (MergeEffect* effect = MergeEffect::Spawn(*data.MergeEffect, go->transform().position())) {
                if (camera) effect->TargetTransform = camera->gameObject().handle();
                if (_world->has<Bomb>(e))
                    effect->SetNumber(data.ForBomb, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
                else
                    effect->SetNumber(cube.Number, _runtimeData->GetColor(cube.Number));
            }
        }
        // Given back only after the effect has taken its position; the entity goes last because
        // its components are read above.
        if (go) CubePool::Give(*go);
        _world->destroy(e);
    }
    _world->get<SaveField>(_world->create());
}

}  // namespace Oxbrine
