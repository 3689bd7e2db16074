#include "game/monetization/show_interstitial_on_merge_system.hpp"

namespace Oxbrine {

void ShowInterstitialOnMergeSystem::Inject(ecs::Injector&) {}

void ShowInterstitialOnMergeSystem::Run() {}

}  // namespace Oxbrine
