// AutoPlayInterstitialSystem: while Playing, shows an interstitial on a timer when the remote settings ask for it.
#pragma once
#include "ecs/systems.hpp"

namespace Oxbrine {

class AutoPlayInterstitialSystem : public ecs::System {
public:
    const char* Name() const override { return "AutoPlayInterstitialSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;
};

}  // namespace Oxbrine
