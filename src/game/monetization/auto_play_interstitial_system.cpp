#include "game/monetization/auto_play_interstitial_system.hpp"

#include "engine/core/engine.hpp"
#include "engine/log/log.hpp"
#include "engine/time/clock.hpp"
#include "game/core/runtime_data.hpp"
#include "game/monetization/ad_helper.hpp"
#include "game/monetization/iron_source_wrapper.hpp"

namespace Oxbrine {

void AutoPlayInterstitialSystem::Inject(ecs::Injector& in) {
    _runtimeData = in.get<RuntimeData>();
    _ironSource = in.get<Wrappers::IronSourceWrapper>();
}

// The conditions short-circuit in this order, and time keeps adding up in every frame without an
// attempt, so after a long wait one attempt follows in each frame until the surplus is spent or an
// interstitial shows and the cool-down starts again.
void AutoPlayInterstitialSystem::Run() {
    // The cool-down runs on real time, which goes on while the game is paused in the background; an ad
    // must not open over a game the player has left.
    if (engine::paused()) return;
    if (_runtimeData->State == State::Playing && AdHelper::PlayInterstitialAfterTimer() && _ironSource &&
        _ironSource->EnoughTimeHasPassed() && _time > _intervalCheck) {
        _time -= _intervalCheck;
        engine::log::info("Play interstitial");
        _ironSource->ShowInterstitial();
        return;
    }
    _time += engine::time::delta();
}

}  // namespace Oxbrine
