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
    // Tops the pool of merge labels up at the scene load.
    void Init() override;
    void Run() override;

    // Merge labels alive at once that play makes none for: a label lives 1.2 seconds, and quick chains
    // on a crowded field reach 9 at once in 1 000 autoplayed shots of seeds 1, 3 and 11.
    static constexpr int PooledEffects = 16;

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
