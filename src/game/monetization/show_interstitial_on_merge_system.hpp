// ShowInterstitialOnMergeSystem: shows an ad when a new cube carries the configured number.
#pragma once
#include "ecs/systems.hpp"

namespace Oxbrine {

class ShowInterstitialOnMergeSystem : public ecs::System {
public:
    const char* Name() const override { return "ShowInterstitialOnMergeSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;
};

}  // namespace Oxbrine
