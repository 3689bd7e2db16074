#include "game/monetization/show_interstitial_on_merge_system.hpp"

#include "game/core/static_data.hpp"
#include "game/monetization/ad_helper.hpp"
#include "game/monetization/iron_source_wrapper.hpp"

namespace Oxbrine {

void ShowInterstitialOnMergeSystem::Inject(ecs::Injector& in) {
    _world = &in.world();
    _filter = &_world->filter<Cube, Updated>();
    _staticData = in.get<StaticData>();
    _ironSource = in.get<Wrappers::IronSourceWrapper>();
}

// Runs ahead of the merge completion, so it sees new launch cubes and rebuilt field cubes, never a
// merge result.
void ShowInterstitialOnMergeSystem::Run() {
    if (!_ironSource) return;
    for (ecs::Entity e : *_filter)
        if (_world->get<Cube>(e).Number == _staticData->InterstitialNumber)
            AdHelper::ShowRewardedOrInterstitial(*_ironSource, "OnMerge");
}

}  // namespace Oxbrine
