// SlingshotControlSystem: aiming by dragging; on release puts Launch on the launch cube.
#pragma once
#include <array>
#include <glm/glm.hpp>
#include <optional>

#include "ecs/systems.hpp"
#include "engine/physics/physics.hpp"

namespace Oxbrine {

class RuntimeData;
class SceneData;
class StaticData;
class CubeView;

class SlingshotControlSystem : public ecs::System {
public:
    const char* Name() const override { return "SlingshotControlSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;

private:
    // The pointer's point on the horizontal plane through the launch cube.
    glm::vec3 PointerOnAimingPlane(const CubeView& cube) const;
    void Drag(CubeView& cube);
    void Release(CubeView& cube);
    void ShowDirectionLine(const glm::vec3& d);

    RuntimeData* _runtimeData = nullptr;
    SceneData* _sceneData = nullptr;
    StaticData* _staticData = nullptr;

    std::optional<glm::vec3> _startMousePosition;
    glm::vec3 _startPointCube{0.0f};
    float _power = 0.0f;
    std::array<engine::RaycastHit, 3> _hits{};
};

}  // namespace Oxbrine
