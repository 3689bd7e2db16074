// BombPowerUpSystem: the bomb power-up.
#pragma once
#include "ecs/systems.hpp"

namespace Oxbrine {

class BombPowerUpSystem : public ecs::System {
public:
    const char* Name() const override { return "BombPowerUpSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;
};

}  // namespace Oxbrine
