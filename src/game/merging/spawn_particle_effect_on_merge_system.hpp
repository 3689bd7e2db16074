// SpawnParticleEffectOnMergeSystem: merge feedback: label, score, vibration, sound and camera shake.
#pragma once
#include "ecs/systems.hpp"

namespace Oxbrine {

class SpawnParticleEffectOnMergeSystem : public ecs::System {
public:
    const char* Name() const override { return "SpawnParticleEffectOnMergeSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;
};

}  // namespace Oxbrine
