#include "game/aiming/launch_system.hpp"

namespace Oxbrine {

void LaunchSystem::Inject(ecs::Injector&) {}

void LaunchSystem::Run() {}

}  // namespace Oxbrine
