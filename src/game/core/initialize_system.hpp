// InitializeSystem: sets up the level once per game scene (skin, level, tables, state Before, the saved
// field or a start layout, the first launch cube). It has no run step.
#pragma once
#include "ecs/systems.hpp"

namespace Oxbrine {

class RuntimeData;
class StaticData;
class UI;
class SceneData;
namespace Wrappers {
class IronSourceWrapper;
}

class InitializeSystem : public ecs::System {
public:
    const char* Name() const override { return "InitializeSystem"; }
    void Inject(ecs::Injector& in) override;
    void Init() override;

private:
    ecs::World* _world = nullptr;
    RuntimeData* _runtimeData = nullptr;
    StaticData* _staticData = nullptr;
    UI* _ui = nullptr;
    Wrappers::IronSourceWrapper* _ironSource = nullptr;
    SceneData* _sceneData = nullptr;
};

}  // namespace Oxbrine
