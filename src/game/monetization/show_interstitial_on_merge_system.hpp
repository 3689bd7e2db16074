// ShowInterstitialOnMergeSystem: shows an ad when a new cube carries the configured number.
#pragma once
#include "ecs/systems.hpp"
#include "game/core/components.hpp"

namespace Oxbrine {

struct StaticData;
namespace Wrappers {
class IronSourceWrapper;
}

class ShowInterstitialOnMergeSystem : public ecs::System {
public:
    const char* Name() const override { return "ShowInterstitialOnMergeSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;

private:
    ecs::World* _world = nullptr;
    ecs::Filter<Cube, Updated>* _filter = nullptr;
    const StaticData* _staticData = nullptr;
    Wrappers::IronSourceWrapper* _ironSource = nullptr;
};

}  // namespace Oxbrine
