// Rigid bodies, colliders, contacts and queries of the physics world (Bullet underneath; no Bullet
// type appears here).
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <glm/glm.hpp>

#include "engine/scene/component.hpp"
#include "engine/scene/handle.hpp"

namespace engine {

class RigidBody;
class Collider;

// Registers RigidBody, BoxCollider, SphereCollider and WedgeCollider with the content loader.
void registerPhysicsComponents();

inline bool isFinite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A dynamic or kinematic body on a scene object. Colliders on the object and its descendants form its
// shape. Dynamic bodies write their transform back after each step; kinematic bodies follow theirs.
// Fields may change at any time; the world picks changes up before the next step (and before an
// impulse or velocity is applied). Moving the object's transform teleports the body.
// The centre of mass is the object's origin; the body's layer is its object's layer.
class RigidBody : public Component {
public:
    ~RigidBody() override;
    float mass = 1.0f;
    float drag = 0.0f;          // linear damping
    float angularDrag = 0.05f;  // angular damping
    bool isKinematic = false;
    bool useGravity = true;
    bool continuous = true;  // swept collision, so fast bodies do not tunnel

    // Instantaneous change of momentum / angular momentum. Non-finite input is refused with a log line.
    void addImpulse(const glm::vec3& impulse);
    void addTorqueImpulse(const glm::vec3& impulse);
    glm::vec3 velocity() const;
    void setVelocity(const glm::vec3& v);
    glm::vec3 angularVelocity() const;
    void setAngularVelocity(const glm::vec3& w);
    bool sleeping() const;
    void wakeUp();

    void awake() override;
    void onDestroy() override;
    void load(const nlohmann::json& j, LoadContext& ctx) override;

    struct Impl;
    Impl* impl() const { return impl_; }

private:
    Impl* impl_ = nullptr;
};

// Colliders on a body's object or its descendants form the body's shape; friction and bounciness of
// a body come from its first collider. Size, centre, scale, trigger and enabled changes take effect at
// the next step. A trigger has no contact response and reports overlaps instead.
class Collider : public Component {
public:
    ~Collider() override;
    bool isTrigger = false;
    glm::vec3 center{0.0f};
    float friction = 0.5f;
    float bounciness = 0.0f;

    // The body this collider belongs to (on its object or nearest ancestor), or null for static scenery.
    RigidBody* attachedBody() const;
    void setTrigger(bool trigger) { isTrigger = trigger; }

    void awake() override;
    void onDestroy() override;
    void load(const nlohmann::json& j, LoadContext& ctx) override;

    struct Impl;
    Impl* impl() const { return impl_; }

protected:
    Impl* impl_ = nullptr;
};

class BoxCollider : public Collider {
public:
    glm::vec3 size{1.0f};
    void load(const nlohmann::json& j, LoadContext& ctx) override;
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;
    void load(const nlohmann::json& j, LoadContext& ctx) override;
};

// A wedge (ramp): a box whose top face slopes from height 0 at local -z to full height at +z.
class WedgeCollider : public Collider {
public:
    glm::vec3 size{1.0f};
    void load(const nlohmann::json& j, LoadContext& ctx) override;
};

struct ContactPoint {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};  // from the other collider towards this one
    float separation = 0.0f;
    Ref<Collider> thisCollider;
    Ref<Collider> otherCollider;
};

// One contact with one other collider, copied out of the engine: valid after the step that made it.
struct Collision {
    static constexpr int MaxContacts = 4;
    Ref<Collider> collider;  // the other collider
    int contactCount = 0;
    std::array<ContactPoint, MaxContacts> contacts{};
};

struct RaycastHit {
    Collider* collider = nullptr;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
};

// Layer masks: bit n is layer n (32 layers).
constexpr uint32_t AllLayers = 0xffffffffu;
// Layer 2 is ignored by rays that use the default mask.
constexpr int IgnoreRaycastLayer = 2;
constexpr uint32_t DefaultRaycastLayers = ~(1u << IgnoreRaycastLayer);

}  // namespace engine
