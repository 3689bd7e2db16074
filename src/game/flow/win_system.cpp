/*
 * Compares refreshed cubes with the target in UnlockInfo, which ChangeStateSystem sets on entering
 * Playing. The numbers must be equal: a cube above the target does not win.
 */
#include "game/flow/win_system.hpp"

#include "game/core/helper.hpp"
#include "game/core/runtime_data.hpp"

namespace Oxbrine {

void WinSystem::Inject(ecs::Injector& in) {
    _world = &in.world();
    _updated = &_world->filter<Cube, Updated>();
    _runtimeData = in.get<RuntimeData>();
}

void WinSystem::Run() {
    if (_runtimeData->State != State::Playing) return;
    for (ecs::Entity e : *_updated)
        if (_world->get<Cube>(e).Number == _runtimeData->UnlockInfo.Number)
            Helper::ChangeState(*_world, State::Win);
}

}  // namespace Oxbrine
