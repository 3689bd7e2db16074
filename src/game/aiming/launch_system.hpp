// LaunchSystem: launches every cube that carries Launch.
#pragma once
#include "ecs/systems.hpp"

namespace Oxbrine {

class LaunchSystem : public ecs::System {
public:
    const char* Name() const override { return "LaunchSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;
};

}  // namespace Oxbrine
