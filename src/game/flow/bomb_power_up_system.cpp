#include "game/flow/bomb_power_up_system.hpp"

namespace Oxbrine {

void BombPowerUpSystem::Inject(ecs::Injector&) {}

void BombPowerUpSystem::Run() {}

}  // namespace Oxbrine
