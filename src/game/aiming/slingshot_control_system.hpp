// SlingshotControlSystem: aiming by dragging; on release puts Launch on the launch cube.
#pragma once
#include "ecs/systems.hpp"

namespace Oxbrine {

class SlingshotControlSystem : public ecs::System {
public:
    const char* Name() const override { return "SlingshotControlSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;
};

}  // namespace Oxbrine
