// The physics world of the current game scene: fixed steps, layers, callbacks and queries.
#pragma once
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <memory>

#include "engine/physics/physics.hpp"

namespace engine {

class PhysicsWorld {
public:
    static constexpr float FixedStep = 0.02f;

    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // One fixed step: kinematic bodies and static colliders take their objects' transforms, the world
    // steps, dynamic bodies write theirs back; then contact and trigger callbacks (begin, then persist on
    // every later step while the contact lasts, sleeping or not) go to the components of both objects.
    // A component that hears contacts at rest once (Component::hearContactsAtRestOnce) gets no persists
    // of a pair at rest after the step it came to rest on. A pair with an object being destroyed or
    // inactive gets none.
    void step(float dt);

    void setGravity(const glm::vec3& g);
    glm::vec3 gravity() const;
    // Which layers touch which (symmetric); all pairs touch by default.
    void setLayerCollision(int layerA, int layerB, bool collide);
    bool layersCollide(int layerA, int layerB) const;
    // Speed at which overlapping bodies are pushed apart; <= 0 means no limit.
    void setMaxDepenetrationSpeed(float speed);
    // Called once for a dynamic body that falls below `y`; the game decides what to do.
    void setFellOutListener(float y, std::function<void(RigidBody&)> listener);

    // Colliders overlapping the sphere, up to `capacity`, into `out`; returns the count written.
    int overlapSphere(const glm::vec3& center, float radius, Collider** out, int capacity,
                      uint32_t layerMask = AllLayers) const;
    // Every hit along the ray up to maxDistance, in the engine's report order (not sorted), up to capacity.
    int raycastAll(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit* out,
                   int capacity, uint32_t layerMask = DefaultRaycastLayers) const;
    // The nearest hit.
    bool raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit& hit,
                 uint32_t layerMask = DefaultRaycastLayers) const;

    // Takes up the changes of an object and its descendants now rather than at the next step: an object
    // hidden mid-frame leaves the world at once, as a destroyed one does at the end of the frame, so no
    // query before the next step meets it.
    void refresh(GameObject& object);

    // While a hold is open, the physics parts that wake (of objects made ahead of their use and hidden
    // until then) stay out of the world: no Bullet object, no place in the step's lists, no collider id.
    // They join when their object is shown and passed to join() (engine/scene/made_ahead.hpp does both),
    // doing then what their awake would have done, in the order they woke: the world goes on as if the
    // objects had been made at that moment.
    class Hold {
    public:
        explicit Hold(PhysicsWorld& world);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        PhysicsWorld& world_;
    };
    // Held parts of the object and its descendants, on objects now shown, join the world.
    void join(GameObject& object);

    // Collision objects in the engine's world: bodies, scenery colliders and triggers. A body of a hidden
    // object, kept in Bullet's broadphase to come back without allocating, takes part in nothing and is not
    // counted.
    int objectCount() const;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// The running engine's physics world.
PhysicsWorld& physics();

}  // namespace engine
