// SpawnCubeSystem: creates the launch cube for each SpawnCube request (number given or drawn from the
// level's possible numbers), replacing a waiting one, and asks for a field save.
#pragma once
#include "ecs/systems.hpp"
#include "game/core/components.hpp"

namespace Oxbrine {

class RuntimeData;
class StaticData;
class SceneData;

class SpawnCubeSystem : public ecs::System {
public:
    const char* Name() const override { return "SpawnCubeSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;

private:
    ecs::World* _world = nullptr;
    ecs::Filter<SpawnCube>* _requests = nullptr;
    SceneData* _sceneData = nullptr;
    StaticData* _staticData = nullptr;
    RuntimeData* _runtimeData = nullptr;
};

}  // namespace Oxbrine
