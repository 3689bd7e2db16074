// DestroyCubeSystem: removes the cubes marked Destroy, shows their number, asks for a save.
#pragma once
#include "ecs/systems.hpp"
#include "game/core/components.hpp"

namespace Oxbrine {

class StaticData;
class SceneData;
class RuntimeData;

class DestroyCubeSystem : public ecs::System {
public:
    const char* Name() const override { return "DestroyCubeSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;

private:
    ecs::World* _world = nullptr;
    ecs::Filter<Cube, TransformRef, Destroy>* _marked = nullptr;
    StaticData* _staticData = nullptr;
    SceneData* _sceneData = nullptr;
    RuntimeData* _runtimeData = nullptr;
};

}  // namespace Oxbrine
