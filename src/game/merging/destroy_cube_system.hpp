// DestroyCubeSystem: removes the cubes marked Destroy, shows their number, asks for a save.
#pragma once
#include "ecs/systems.hpp"

namespace Oxbrine {

class DestroyCubeSystem : public ecs::System {
public:
    const char* Name() const override { return "DestroyCubeSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;
};

}  // namespace Oxbrine
