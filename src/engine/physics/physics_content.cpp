// Content loading of the physics components and their registration with the content loader.
#include <cmath>

#include "engine/physics/physics.hpp"
#include "engine/scene/content.hpp"

namespace engine {
namespace {

// A NaN makes v < 0.0f false, so the finite check has to catch it, along with infinity; zero
// passes.
void requireNonNegative(const LoadContext& ctx, const char* field, float v) {
    if (!std::isfinite(v) || v < 0.0f) ctx.fail(field, "must be zero or more");
}

// Each component has to be above zero, so (1, 0, 1) fails although only one axis is flat.
void requirePositive(const LoadContext& ctx, const char* field, const glm::vec3& v) {
    if (!isFinite(v) || !(v.x > 0.0f && v.y > 0.0f && v.z > 0.0f)) ctx.fail(field, "must be positive");
}

}  // namespace

void RigidBody::load(const Json& j, LoadContext& ctx) {
    ctx.read(j, "mass", mass);
    // Zero is refused because Bullet takes a mass of zero to mean a static body.
    if (!std::isfinite(mass) || !(mass > 0.0f)) ctx.fail("mass", "must be positive");
    ctx.read(j, "drag", drag);
    requireNonNegative(ctx, "drag", drag);
    ctx.read(j, "angularDrag", angularDrag);
    requireNonNegative(ctx, "angularDrag", angularDrag);
    ctx.read(j, "isKinematic", isKinematic);
    ctx.read(j, "useGravity", useGravity);
    ctx.read(j, "continuous", continuous);
}

void Collider::load(const Json& j, LoadContext& ctx) {
    ctx.read(j, "isTrigger", isTrigger);
    ctx.read(j, "center", center);
    if (!isFinite(center)) ctx.fail("center", "must be finite");
    ctx.read(j, "friction", friction);
    requireNonNegative(ctx, "friction", friction);
    ctx.read(j, "bounciness", bounciness);
    // The world averages the bounciness of the two sides, so keeping each within 0 to 1 keeps the
    // result there too: 0.2 against 0.8 gives 0.5.
    if (!std::isfinite(bounciness) || bounciness < 0.0f || bounciness > 1.0f)
        ctx.fail("bounciness", "must be between 0 and 1");
    ctx.read(j, "enabled", enabled);
}

void BoxCollider::load(const Json& j, LoadContext& ctx) {
    // The shared fields are read and checked before the size, as in the other shapes.
    Collider::load(j, ctx);
    ctx.read(j, "size", size);
    requirePositive(ctx, "size", size);
}

void SphereCollider::load(const Json& j, LoadContext& ctx) {
    Collider::load(j, ctx);
    ctx.read(j, "radius", radius);
    if (!std::isfinite(radius) || !(radius > 0.0f)) ctx.fail("radius", "must be positive");
}

void WedgeCollider::load(const Json& j, LoadContext& ctx) {
    Collider::load(j, ctx);
    ctx.read(j, "size", size);
    requirePositive(ctx, "size", size);
}

// Collider has no entry of its own here: its load runs as the first step of the three shapes'
// loads.
void registerPhysicsComponents() {
    ComponentTypes::add<RigidBody>("RigidBody");
    ComponentTypes::add<BoxCollider>("BoxCollider");
    ComponentTypes::add<SphereCollider>("SphereCollider");
    ComponentTypes::add<WedgeCollider>("WedgeCollider");
}

}  // namespace engine
