#include "game/merging/field_collision_system.hpp"

namespace Oxbrine {

void FieldCollisionSystem::Inject(ecs::Injector&) {}

void FieldCollisionSystem::Run() {}

}  // namespace Oxbrine
