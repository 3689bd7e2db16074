#include "game/merging/movable_collision_system.hpp"

namespace Oxbrine {

void MovableCollisionSystem::Inject(ecs::Injector&) {}

void MovableCollisionSystem::Run() {}

}  // namespace Oxbrine
