// The scene component of every cube: its entity, the parts systems drive, contact reports into the
// world, and self-registration of cubes placed in a scene without an entity (start layouts).
#pragma once
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "engine/physics/physics.hpp"
#include "engine/render/render.hpp"
#include "engine/routine/routine.hpp"
#include "engine/scene/component.hpp"
#include "game/core/enums.hpp"

namespace engine {
class Prefab;
}

namespace Oxbrine {

class CubeView : public engine::Component {
public:
    int32_t Number = 0;
    ecs::Entity Entity;
    engine::Ref<engine::TrailRenderer> Trail;
    engine::Ref<engine::RigidBody> Body;
    engine::Ref<engine::MeshRenderer> Renderer;
    std::vector<engine::Ref<engine::TextLabel>> Label;
    engine::Ref<engine::Collider> Collider;
    engine::Ref<engine::Animator> Animator;
    std::string StartTrigger = "Appear";
    Oxbrine::CubeType CubeType = Oxbrine::CubeType::None;
    // The template the cube pool made it from; null for cubes a scene placed.
    const engine::Prefab* Template = nullptr;

    // A report that rests unchanged would only be checked for a merge again with the same answer: the
    // body wakes when its cube's number shows, and a woken pair reports again.
    CubeView() { hearContactsAtRestOnce(); }

    void awake() override;
    void start() override;
    void onContactBegin(const engine::Collision& c) override { OnContact(c); }
    void onContactPersist(const engine::Collision& c) override { OnContact(c); }
    void load(const nlohmann::json& j, engine::LoadContext& ctx) override;

    // Hides the trail and hands the body to physics (non-kinematic, gravity on).
    void Release();
    // Back to the template's values that play changes (size, body and collider modes) and no trail, for
    // a kept cube made ready again.
    void Restore();
    // Every part the template gave it is still there.
    bool Whole() const;
    // New handles for the cube's objects (see ObjectStore::reissue), the view's parts following them.
    void Reissue();

private:
    void OnContact(const engine::Collision& c);
    engine::Routine RegisterRoutine();

    glm::vec3 _scale{1.0f};
    bool _kinematic = false, _gravity = true, _trigger = false, _autodestruct = false;
};

}  // namespace Oxbrine
