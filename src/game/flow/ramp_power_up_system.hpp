// RampPowerUpSystem: a press on the ramp pad places a ramp ahead of the launch cube from the stock (or
// offers a rewarded video), and the ramp follows the aim until the shot.
#pragma once
#include "ecs/systems.hpp"
#include "game/core/components.hpp"

namespace Oxbrine {

class RuntimeData;
class StaticData;
class SceneData;
namespace Wrappers {
class IronSourceWrapper;
}

class RampPowerUpSystem : public ecs::System {
public:
    static constexpr int RewardedRamps = 3;
    const char* Name() const override { return "RampPowerUpSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;

private:
    ecs::Filter<StartRampPowerUpEvent>* _requests = nullptr;
    RuntimeData* _runtimeData = nullptr;
    StaticData* _staticData = nullptr;
    SceneData* _sceneData = nullptr;
    Wrappers::IronSourceWrapper* _ironSource = nullptr;
};

}  // namespace Oxbrine
