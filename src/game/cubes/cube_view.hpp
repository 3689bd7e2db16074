// The scene component of every cube: its entity, the parts systems drive, contact reports into the
// world, and self-registration of cubes placed in a scene without an entity (start layouts).
#pragma once
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "engine/physics/physics.hpp"
#include "engine/render/render.hpp"
#include "engine/routine/routine.hpp"
#include "engine/scene/component.hpp"
#include "game/core/enums.hpp"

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

    // A report that rests unchanged would only be checked for a merge again with the same answer: the
    // body wakes when its cube's number shows, and a woken pair reports again.
    CubeView() { hearContactsAtRestOnce(); }

    void start() override;
    void onContactBegin(const engine::Collision& c) override { OnContact(c); }
    void onContactPersist(const engine::Collision& c) override { OnContact(c); }
    void load(const nlohmann::json& j, engine::LoadContext& ctx) override;

    // Hides the trail and hands the body to physics (non-kinematic, gravity on).
    void Release();

private:
    void OnContact(const engine::Collision& c);
    engine::Routine RegisterRoutine();
};

}  // namespace Oxbrine
