/*
 * Turns a press into a state request and nothing more; the screens switch when ChangeStateSystem
 * enters Playing.
 */
#include "game/flow/start_game_system.hpp"

#include "engine/input/pointer.hpp"
#include "game/core/helper.hpp"
#include "game/core/runtime_data.hpp"

namespace Oxbrine {

void StartGameSystem::Inject(ecs::Injector& in) {
    _world = &in.world();
    _runtimeData = in.get<RuntimeData>();
}

void StartGameSystem::Run() {
    if (_runtimeData->State == State::Before && !Helper::HasTouch() && engine::pointer().down)
        Helper::ChangeState(*_world, State::Playing);
}

}  // namespace Oxbrine
