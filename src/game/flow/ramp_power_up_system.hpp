// RampPowerUpSystem: the ramp power-up.
#pragma once
#include "ecs/systems.hpp"

namespace Oxbrine {

class RampPowerUpSystem : public ecs::System {
public:
    const char* Name() const override { return "RampPowerUpSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;
};

}  // namespace Oxbrine
