#include "game/monetization/auto_play_interstitial_system.hpp"

namespace Oxbrine {

void AutoPlayInterstitialSystem::Inject(ecs::Injector&) {}

void AutoPlayInterstitialSystem::Run() {}

}  // namespace Oxbrine
