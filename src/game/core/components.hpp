// The world's vocabulary: components on cube entities and requests on request entities. All are
// plain records; a request made by get-or-add alone (all fields zero) is a meaningful default.
#pragma once
#include <cstdint>
#include <glm/glm.hpp>

#include "ecs/ecs.hpp"
#include "engine/physics/physics.hpp"
#include "engine/scene/game_object.hpp"
#include "engine/scene/handle.hpp"
#include "game/core/enums.hpp"

namespace engine {
class TrailRenderer;
}

namespace Oxbrine {

class CubeView;

// --- on cube entities ---
struct Cube {
    engine::Ref<CubeView> view;
    int32_t Number = 0;  // a power of two from 2 up; -1 for a bomb
};
struct TransformRef {
    engine::ObjectHandle value;
    engine::Transform* get() const {
        engine::GameObject* o = value.get();
        return o ? &o->transform() : nullptr;
    }
};
struct Bomb {};
struct Resizable {};
struct OnField {};
struct MoveForward {};
struct Launch {
    float power = 0.0f;
};
struct LifeTime {
    float value = 0.0f;  // frame-clock seconds when the cube came into play
};
struct Collided {
    engine::Collision other;  // the last contact reported since the previous run
};
struct PlayCollisionEvent {
    int32_t Number = 0;  // the survivor's new number
    ecs::Entity With;    // the survivor
};
struct Destroy {};
struct Updated {};
// A landed cube's trail, fading out (see HideFadedTrails).
struct FadingTrail {
    engine::Ref<engine::TrailRenderer> trail;
};

// --- requests ---
struct SpawnCube {
    int32_t Number = 0;  // 0: draw one from the level's possible numbers; -1: bomb
    Oxbrine::CubeType CubeType = Oxbrine::CubeType::None;
};
struct SpawnCubeCubeDesc {
    Oxbrine::CubeDesc CubeDesc;
};
struct SpawnMergeEffect {
    int32_t Number = 0;
    glm::vec3 position{0.0f};
};
struct SaveField {};
struct UpdateUIEvent {};
struct ChangeStateEvent {
    State NewState = State::None;
};
struct StartBombPowerUpEvent {};
struct StartRampPowerUpEvent {};

}  // namespace Oxbrine
