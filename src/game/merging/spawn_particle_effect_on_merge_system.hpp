// SpawnParticleEffectOnMergeSystem: merge feedback: label, score, vibration, sound and camera shake.
#pragma once
#include "ecs/systems.hpp"
#include "game/core/components.hpp"

namespace Oxbrine {

class StaticData;
class SceneData;
class RuntimeData;
class UI;

class SpawnParticleEffectOnMergeSystem : public ecs::System {
public:
    const char* Name() const override { return "SpawnParticleEffectOnMergeSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;

private:
    // One pitch step down per PitchDecreaseTime without merge sounds.
    void DecayPitch();
    void PlayMergeSound();

    ecs::World* _world = nullptr;
    ecs::Filter<SpawnMergeEffect>* _requests = nullptr;
    StaticData* _staticData = nullptr;
    SceneData* _sceneData = nullptr;
    RuntimeData* _runtimeData = nullptr;
    UI* _ui = nullptr;
};

}  // namespace Oxbrine
