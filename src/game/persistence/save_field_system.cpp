#include "game/persistence/save_field_system.hpp"

#include <glm/glm.hpp>
#include <utility>

#include "engine/core/engine.hpp"
#include "engine/log/log.hpp"
#include "engine/physics/physics.hpp"
#include "engine/time/clock.hpp"
#include "game/core/runtime_data.hpp"
#include "game/core/static_data.hpp"
#include "game/cubes/cube_view.hpp"
#include "game/persistence/field_state_json.hpp"
#include "game/persistence/progress.hpp"

namespace Oxbrine {

namespace {

// Below these a cube counts as lying still: a hop or a slide is far faster.
constexpr float RestSpeed = 0.5f;         // units per second
constexpr float RestAngularSpeed = 2.0f;  // radians per second
// A field that keeps moving this long is stored as it is, so a restless cube cannot stop all saves.
constexpr double LongestWait = 3.0;  // seconds

CubeDesc describe(const CubeView& view, int32_t number) {
    const engine::Transform& t = view.transform();
    return CubeDesc{view.CubeType, number, t.position(), t.eulerAngles()};
}

bool finite(const CubeDesc& c) {
    return engine::isFinite(c.Position) && engine::isFinite(c.Rotation);
}

bool moving(const CubeView& view) {
    const engine::RigidBody* body = view.Body.get();
    if (!body || body->isKinematic) return false;
    return glm::length(body->velocity()) > RestSpeed ||
           glm::length(body->angularVelocity()) > RestAngularSpeed;
}

}  // namespace

void SaveFieldSystem::Inject(ecs::Injector& in) {
    _world = &in.world();
    _requests = &_world->filter<SaveField>();
    _field = &_world->filter<Cube, OnField>();
    _merging = &_world->filter<PlayCollisionEvent>();
    _runtimeData = in.get<RuntimeData>();
    // Room for the biggest field a save brings back, made at the scene load: a field that reaches a
    // new size mid-game must not allocate in that frame (nor both buffers in turn, as they swap).
    const StaticData* data = in.get<StaticData>();
    const size_t most = size_t(data ? data->MaxFieldCubes : StaticData{}.MaxFieldCubes);
    for (FieldState* state : {&_snapshot, &_building}) state->Cubes.reserve(most);
    _snapshotEntities.reserve(most);
    _buildingEntities.reserve(most);
    _text.reserve(FieldStateTextRoom(most));
}

bool SaveFieldSystem::Settled() {
    if (!_merging->empty()) return false;
    for (ecs::Entity e : *_field)
        if (const CubeView* view = _world->at<Cube>(e).view.get(); view && moving(*view)) return false;
    return true;
}

void SaveFieldSystem::Run() {
    if (!_requests->empty()) {
        // Without a launch cube there is nothing to describe: the request is dropped.
        if (const CubeView* launch = _runtimeData->CurrentCube.get()) {
            if (!_pending) _pendingSince = engine::time::now();
            _pending = true;
            _launch = describe(*launch, launch->Number);
            _launchEntity = launch->Entity;
        }
    }
    if (!_pending) return;
    // A field caught mid-merge (a cube gliding into its partner, a survivor hopping towards an equal
    // neighbour) would finish that merge on the start screen after a restart, unscored. The save waits
    // until the field lies still; no glide is ever stored, however long the wait.
    // Paused, nothing moves and game time stands still: the field is stored as it lies.
    const bool waitLonger = !engine::paused() && engine::time::now() - _pendingSince < LongestWait;
    if (!Settled() && (!_merging->empty() || waitLonger)) return;
    // The launch cube waiting now; else the one of the request while it is still in flight (it comes
    // back as the launch cube: its shot had not landed). Once it has landed, the next one decides.
    if (const CubeView* launch = _runtimeData->CurrentCube.get()) {
        _launch = describe(*launch, launch->Number);
    } else if (!_launchEntity.alive() || !_world->has<Cube>(_launchEntity) ||
               _world->has<OnField>(_launchEntity)) {
        return;
    }
    _pending = false;

    FieldState& next = _building;
    next.CurrentCube = _launch;
    if (!finite(next.CurrentCube)) {
        // Its pose is not used at the next start; the number and type are what count.
        engine::log::error("Field save: the launch cube has a non-finite pose; stored at the origin");
        next.CurrentCube.Position = glm::vec3(0.0f);
        next.CurrentCube.Rotation = glm::vec3(0.0f);
    }
    next.Cubes.clear();
    next.Cubes.reserve(_field->size());
    _buildingEntities.clear();
    _buildingEntities.reserve(_field->size());
    for (ecs::Entity e : *_field) {
        const Cube& cube = _world->at<Cube>(e);
        const CubeView* view = cube.view.get();
        if (!view) continue;
        CubeDesc desc = describe(*view, cube.Number);
        // One non-finite number would make the next start refuse the whole field.
        if (!finite(desc) && !LastFinitePose(e, desc)) {
            engine::log::error("Field save: left out a {} with a non-finite pose", cube.Number);
            continue;
        }
        next.Cubes.push_back(desc);
        _buildingEntities.push_back(e);
    }
    Progress::SetFieldState(next, _text);
    std::swap(_snapshot, _building);
    std::swap(_snapshotEntities, _buildingEntities);
}

bool SaveFieldSystem::LastFinitePose(ecs::Entity e, CubeDesc& desc) const {
    for (size_t i = 0; i < _snapshotEntities.size(); ++i) {
        if (!(_snapshotEntities[i] == e)) continue;
        desc.Position = _snapshot.Cubes[i].Position;
        desc.Rotation = _snapshot.Cubes[i].Rotation;
        engine::log::error("Field save: a {} with a non-finite pose keeps its last stored one", desc.Number);
        return true;
    }
    return false;
}

}  // namespace Oxbrine
