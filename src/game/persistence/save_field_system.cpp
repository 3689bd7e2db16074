#include "game/persistence/save_field_system.hpp"

#include "game/core/runtime_data.hpp"
#include "game/cubes/cube_view.hpp"
#include "game/persistence/progress.hpp"

namespace Oxbrine {

namespace {
CubeDesc describe(const CubeView& view, int32_t number) {
    const engine::Transform& t = view.transform();
    return CubeDesc{view.CubeType, number, t.position(), t.eulerAngles()};
}
}  // namespace

void SaveFieldSystem::Inject(ecs::Injector& in) {
    _world = &in.world();
    _requests = &_world->filter<SaveField>();
    _field = &_world->filter<Cube, OnField>();
    _runtimeData = in.get<RuntimeData>();
}

void SaveFieldSystem::Run() {
    if (_requests->empty()) return;
    const CubeView* launch = _runtimeData->CurrentCube.get();
    if (!launch) return;
    _snapshot.CurrentCube = describe(*launch, launch->Number);
    _snapshot.Cubes.clear();
    _snapshot.Cubes.reserve(_field->size());
    for (ecs::Entity e : *_field) {
        const Cube& cube = _world->get<Cube>(e);
        if (const CubeView* view = cube.view.get()) _snapshot.Cubes.push_back(describe(*view, cube.Number));
    }
    Progress::SetFieldState(_snapshot);
}

}  // namespace Oxbrine
