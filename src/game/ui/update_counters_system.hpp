// UpdateCountersSystem: refreshes the power-up and coin counters on UpdateUIEvent.
#pragma once
#include "ecs/systems.hpp"

namespace Oxbrine {

class UpdateCountersSystem : public ecs::System {
public:
    const char* Name() const override { return "UpdateCountersSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;
};

}  // namespace Oxbrine
