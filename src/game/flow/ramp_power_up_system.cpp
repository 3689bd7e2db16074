#include "game/flow/ramp_power_up_system.hpp"

namespace Oxbrine {

void RampPowerUpSystem::Inject(ecs::Injector&) {}

void RampPowerUpSystem::Run() {}

}  // namespace Oxbrine
