// BombPowerUpSystem: a press on the bomb pad swaps the waiting cube for a bomb from the stock, or offers
// a rewarded video when the stock is empty.
#pragma once
#include "ecs/systems.hpp"
#include "game/core/components.hpp"

namespace Oxbrine {

class RuntimeData;
namespace Wrappers {
class IronSourceWrapper;
}

class BombPowerUpSystem : public ecs::System {
public:
    static constexpr int RewardedBombs = 1;
    const char* Name() const override { return "BombPowerUpSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;

private:
    ecs::Filter<StartBombPowerUpEvent>* _requests = nullptr;
    ecs::World* _world = nullptr;
    Wrappers::IronSourceWrapper* _ironSource = nullptr;
    RuntimeData* _runtimeData = nullptr;
};

}  // namespace Oxbrine
