#include "game/aiming/slingshot_control_system.hpp"

#include <algorithm>
#include <cmath>

#include "engine/input/pointer.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/render/render.hpp"
#include "game/aiming/direction_line.hpp"
#include "game/core/components.hpp"
#include "game/core/helper.hpp"
#include "game/core/runtime_data.hpp"
#include "game/core/scene_data.hpp"
#include "game/core/static_data.hpp"
#include "game/cubes/cube_view.hpp"

namespace Oxbrine {

void SlingshotControlSystem::Inject(ecs::Injector& in) {
    _runtimeData = in.get<RuntimeData>();
    _sceneData = in.get<SceneData>();
    _staticData = in.get<StaticData>();
}

void SlingshotControlSystem::Run() {
    RuntimeData& rt = *_runtimeData;
    CubeView* cube = rt.CurrentCube.get();
    if (!cube || rt.State != State::Playing || Helper::HasTouch()) return;
    if (!_sceneData || !_sceneData->Camera) return;

    const engine::Pointer& pointer = engine::pointer();
    if (rt.NeedNewTouch) {
        // The press that set the latch was meant for a power-up button, not for aiming.
        _startMousePosition.reset();
        _power = 0.0f;
        if (pointer.down) rt.NeedNewTouch = false;
        return;
    }

    if (!pointer.held) {
        Release(*cube);
        return;
    }
    if (!_startMousePosition) {
        _startMousePosition = PointerOnAimingPlane(*cube);
        _startPointCube = cube->transform().position();
        return;
    }
    Drag(*cube);
}

glm::vec3 SlingshotControlSystem::PointerOnAimingPlane(const CubeView& cube) const {
    const engine::Ray ray = _sceneData->Camera->screenPointToRay(engine::pointer().position);
    const glm::vec3 onPlane = cube.transform().position();
    // A ray parallel to the plane gives distance 0 (the ray's origin), like a failed intersection.
    const float facing = ray.direction.y;
    const float enter = std::abs(facing) < 1e-6f ? 0.0f : (onPlane.y - ray.origin.y) / facing;
    return ray.origin + ray.direction * enter;
}

void SlingshotControlSystem::Drag(CubeView& cube) {
    const StaticData& data = *_staticData;
    const glm::vec3 p = PointerOnAimingPlane(cube);
    glm::vec3 d(_startMousePosition->x - p.x, 0.0f, _startMousePosition->z - p.z);
    // The aim never points back at the player: a push aims like the point-reflected pull.
    if (d.z < 0.0f) d = -d;
    const float length = glm::length(d);
    if (length > data.SlingshotMaxDistance) d *= data.SlingshotMaxDistance / length;
    _power = glm::length(d) / data.SlingshotMaxDistance;

    cube.transform().setForward(d);
    cube.transform().setPosition(_startPointCube - d);
    ShowDirectionLine(d);
}

void SlingshotControlSystem::ShowDirectionLine(const glm::vec3& d) {
    DirectionLine* line = _runtimeData->DirectionLine.get();
    if (!line) return;
    const StaticData& data = *_staticData;
    engine::Transform& t = line->transform();
    line->gameObject().setActive(true);
    t.setForward(d);
    t.setPosition(_startPointCube - d);
    t.localScale = glm::vec3(_power);

    engine::LineRenderer* renderer = line->Line.get();
    if (!renderer) return;
    renderer->startColor = glm::mix(data.StartColorMin, data.StartColorMax, _power);
    renderer->endColor = glm::mix(data.EndColorMin, data.EndColorMax, _power);

    const float length = glm::length(d);
    if (!(length > 1e-6f)) return;  // no direction to probe along
    const glm::vec3 dir = d / length;
    const glm::vec3 b = _startPointCube - d + glm::vec3(0.0f, 0.5f, 0.0f);
    // The nearest hit itself: a few hits in report order need not include it.
    engine::RaycastHit& nearest = _hits[0];
    if (!engine::physics().raycast(b + d, dir, 100.0f, nearest, data.WallMask)) return;
    const float reach = std::min(glm::distance(nearest.point, b) + 1.0f, data.DirectionMaxLength);
    renderer->setPosition(1, glm::vec3(0.0f, reach, 0.0f));
}

void SlingshotControlSystem::Release(CubeView& cube) {
    if (_startMousePosition && _power > _staticData->MinPowerPercent && cube.Entity.alive()) {
        cube.Entity.world()->get<Launch>(cube.Entity).power = _power;
        if (DirectionLine* line = _runtimeData->DirectionLine.get()) line->gameObject().setActive(false);
    }
    _startMousePosition.reset();
    // A press released before any drag frame must not reuse the previous aim's power.
    _power = 0.0f;
}

}  // namespace Oxbrine
