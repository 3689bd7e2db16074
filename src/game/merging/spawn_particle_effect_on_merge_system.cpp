#include "game/merging/spawn_particle_effect_on_merge_system.hpp"

namespace Oxbrine {

void SpawnParticleEffectOnMergeSystem::Inject(ecs::Injector&) {}

void SpawnParticleEffectOnMergeSystem::Run() {}

}  // namespace Oxbrine
