#include "game/merging/destroy_cube_system.hpp"

namespace Oxbrine {

void DestroyCubeSystem::Inject(ecs::Injector&) {}

void DestroyCubeSystem::Run() {}

}  // namespace Oxbrine
