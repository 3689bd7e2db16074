// AutoPlayInterstitialSystem: while Playing, shows an interstitial on a timer when the remote settings ask
// for it.
#pragma once
#include "ecs/systems.hpp"

namespace Oxbrine {

struct RuntimeData;
namespace Wrappers {
class IronSourceWrapper;
}

class AutoPlayInterstitialSystem : public ecs::System {
public:
    const char* Name() const override { return "AutoPlayInterstitialSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;

private:
    RuntimeData* _runtimeData = nullptr;
    Wrappers::IronSourceWrapper* _ironSource = nullptr;
    float _time = 0.0f;
    float _intervalCheck = 1.0f;
};

}  // namespace Oxbrine
