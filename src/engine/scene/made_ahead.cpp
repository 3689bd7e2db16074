/*
 * Builds hidden instances within a store batch and a physics hold, then later poses, shows and
 * enters them into the store's order and the physics world.
 */
#include "engine/scene/made_ahead.hpp"

#include "engine/core/context.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/scene/content.hpp"
#include "engine/scene/object_store.hpp"

namespace engine::MadeAhead {

GameObject& make(const Prefab& prefab) {
    ObjectStore& store = context().objects();
    const PhysicsWorld::Hold hold(physics());
    // Hidden before any part wakes: nothing it holds reaches a list a frame walks.
    store.beginBatch();
    GameObject* made;
    try {
        made = &prefab.instantiate();
        made->setActive(false);
        store.withhold(*made);
    } catch (...) {
        // Without this the batch count would stay raised, and components registered later would
        // wait unwoken.
        store.endBatch();
        throw;
    }
    store.endBatch();
    return *made;
}

void use(GameObject& object, const glm::vec3& position, const glm::quat& rotation) {
    object.transform().setPosition(position);
    object.transform().setRotation(rotation);
    object.setActive(true);
    object.store().renew(object);
    physics().join(object);
}

}  // namespace engine::MadeAhead
