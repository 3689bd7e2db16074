#include "game/merging/play_collision_effect_system.hpp"

namespace Oxbrine {

void PlayCollisionEffectSystem::Inject(ecs::Injector&) {}

void PlayCollisionEffectSystem::Run() {}

}  // namespace Oxbrine
