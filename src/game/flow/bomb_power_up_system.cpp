/*
 * Answers bomb presses by spending a bomb from the stock or, with none left, showing a rewarded
 * video. The swap itself is left to the SpawnCube request made here.
 */
#include "game/flow/bomb_power_up_system.hpp"

#include "engine/log/log.hpp"
#include "game/core/helper.hpp"
#include "game/core/runtime_data.hpp"
#include "game/cubes/cube_view.hpp"
#include "game/monetization/iron_source_wrapper.hpp"
#include "game/persistence/progress.hpp"

namespace Oxbrine {

void BombPowerUpSystem::Inject(ecs::Injector& in) {
    _world = &in.world();
    _requests = &_world->filter<StartBombPowerUpEvent>();
    _ironSource = in.get<Wrappers::IronSourceWrapper>();
    _runtimeData = in.get<RuntimeData>();
}

void BombPowerUpSystem::Run() {
    // Several presses in one run count as one, since the requests are not looped over.
    if (_requests->empty()) return;
    _runtimeData->NeedNewTouch = true;
    const CubeView* launch = _runtimeData->CurrentCube.get();
    // With no living launch cube, or a bomb already waiting, the press is used up without cost.
    if (launch && launch->Entity.alive() && !_world->has<Bomb>(launch->Entity)) {
        if (Progress::BombAmount() <= 0) {
            if (_ironSource)
                _ironSource->ShowRewarded("BombButton")
                    .subscribe(
                        [](const bool& rewarded) {
                            // The stock is read when the video reports back, so changes made
                            // meanwhile are kept; the bomb is added, not launched.
                            if (rewarded) Progress::SetBombAmount(Progress::BombAmount() + RewardedBombs);
                        },
                        [](const std::string& error) { engine::log::error("BombButton video: {}", error); });
        } else {
            SpawnCube& bomb = _world->get<SpawnCube>(_world->create());
            bomb.Number = -1;
            bomb.CubeType = CubeType::Bomb;
            // A stock of 1 becomes 0, and the next accepted press leads to the video.
            Progress::SetBombAmount(Progress::BombAmount() - 1);
        }
    }
    Helper::DestroyAll(*_requests);
}

}  // namespace Oxbrine
