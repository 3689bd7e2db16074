// SpawnCubeFieldSystem: rebuilds each saved field cube at its place, already a field cube.
#pragma once
#include "ecs/systems.hpp"
#include "game/core/components.hpp"

namespace Oxbrine {

class RuntimeData;
class StaticData;
class SceneData;

class SpawnCubeFieldSystem : public ecs::System {
public:
    const char* Name() const override { return "SpawnCubeFieldSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;

private:
    ecs::World* _world = nullptr;
    ecs::Filter<SpawnCubeCubeDesc>* _requests = nullptr;
    SceneData* _sceneData = nullptr;
    StaticData* _staticData = nullptr;
    RuntimeData* _runtimeData = nullptr;
};

}  // namespace Oxbrine
