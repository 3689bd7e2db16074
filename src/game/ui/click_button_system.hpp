// ClickButtonSystem: while Playing, a press on the bomb or ramp pad (scene objects, not UI) raises its
// power-up request; at most one per press.
#pragma once
#include <array>

#include "ecs/systems.hpp"
#include "engine/physics/physics.hpp"

namespace Oxbrine {

class RuntimeData;
class SceneData;

class ClickButtonSystem : public ecs::System {
public:
    const char* Name() const override { return "ClickButtonSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;

private:
    ecs::World* _world = nullptr;
    SceneData* _sceneData = nullptr;
    RuntimeData* _runtimeData = nullptr;
    std::array<engine::RaycastHit, 3> _hits{};
};

}  // namespace Oxbrine
