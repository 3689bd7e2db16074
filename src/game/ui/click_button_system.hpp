// ClickButtonSystem: while Playing, a press on the bomb or ramp button raises the power-up request.
#pragma once
#include "ecs/systems.hpp"

namespace Oxbrine {

class ClickButtonSystem : public ecs::System {
public:
    const char* Name() const override { return "ClickButtonSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;
};

}  // namespace Oxbrine
