// The RigidBody and Collider components: joining and leaving the world, impulses and velocities.
#include "engine/log/log.hpp"
#include "engine/physics/world_impl.hpp"
#include "engine/scene/game_object.hpp"

namespace engine {
namespace {

// Settings changed since the last step (say, kinematic switched off) apply before an impulse does.
btRigidBody* syncedBody(RigidBody::Impl* impl) {
    if (!impl) return nullptr;
    // An impl without a world still has its Bullet body, which is then returned unsynced.
    if (impl->world) impl->world->syncBody(*impl);
    return impl->body.get();
}

// Returns true when the caller must give up. One NaN or infinity in a Bullet velocity would spread
// into the body's transform at the next step.
bool refuse(const RigidBody& rb, const char* what, const glm::vec3& v) {
    if (isFinite(v)) return false;
    log::error("physics: body on '{}' refused a non-finite {} ({}, {}, {})", rb.gameObject().name, what, v.x,
               v.y, v.z);
    return true;
}

}  // namespace

// ---- RigidBody ----

RigidBody::~RigidBody() {
    // onDestroy() nulls impl_, so this runs only for a component deleted without that call.
    if (impl_) onDestroy();
}

void RigidBody::awake() {
    if (impl_) return;
    // The world first: a world made on first use takes over existing components, not this one.
    PhysicsWorld::Impl& world = physics().impl();
    impl_ = new Impl(*this);
    // While a Hold on the world is alive, the body is handed to hold() instead of joining the
    // simulation now.
    if (world.holding > 0)
        world.hold(*impl_);
    else
        world.addBody(*impl_);
}

void RigidBody::onDestroy() {
    if (!impl_) return;
    // Both links are undone before the delete: an entry left in the held list or the world's lists
    // would point at freed memory, and the world's destructor goes through both.
    if (impl_->holder) impl_->holder->unhold(impl_->heldIndex);
    if (impl_->world) impl_->world->removeBody(*impl_);
    delete impl_;
    impl_ = nullptr;
}

void RigidBody::addImpulse(const glm::vec3& impulse) {
    if (refuse(*this, "impulse", impulse)) return;
    btRigidBody* b = syncedBody(impl_);
    // Tests the flag the sync has just brought up to date, not isKinematic, so a body switched to
    // dynamic takes an impulse at once. A null b also covers a null impl_, which must not be read
    // here.
    if (!b || impl_->kinematic) return;
    // Bullet does not integrate a sleeping body, so without this the impulse would have no visible
    // effect until something else woke it.
    b->activate(true);
    b->applyCentralImpulse(toBt(impulse));
}

void RigidBody::addTorqueImpulse(const glm::vec3& impulse) {
    if (refuse(*this, "torque impulse", impulse)) return;
    btRigidBody* b = syncedBody(impl_);
    if (!b || impl_->kinematic) return;
    b->activate(true);
    b->applyTorqueImpulse(toBt(impulse));
}

glm::vec3 RigidBody::velocity() const {
    return impl_ ? toGlm(impl_->body->getLinearVelocity()) : glm::vec3(0.0f);
}

void RigidBody::setVelocity(const glm::vec3& v) {
    if (refuse(*this, "velocity", v)) return;
    btRigidBody* b = syncedBody(impl_);
    if (!b || impl_->kinematic) return;
    b->activate(true);
    b->setLinearVelocity(toBt(v));
}

glm::vec3 RigidBody::angularVelocity() const {
    return impl_ ? toGlm(impl_->body->getAngularVelocity()) : glm::vec3(0.0f);
}

void RigidBody::setAngularVelocity(const glm::vec3& w) {
    if (refuse(*this, "angular velocity", w)) return;
    btRigidBody* b = syncedBody(impl_);
    if (!b || impl_->kinematic) return;
    b->activate(true);
    b->setAngularVelocity(toBt(w));
}

bool RigidBody::sleeping() const {
    return !impl_ || impl_->body->getActivationState() == ISLAND_SLEEPING;
}

void RigidBody::wakeUp() {
    if (impl_) impl_->body->activate(true);
}

// ---- Collider ----

Collider::~Collider() {
    if (impl_) onDestroy();
}

RigidBody* Collider::attachedBody() const {
    // The link to the body is trusted only once the collider is awake and no longer held; until
    // then the answer comes from searching the hierarchy.
    if (impl_ && !impl_->held) return impl_->body ? &impl_->body->owner : nullptr;
    return gameObject().getInParent<RigidBody>();
}

void Collider::awake() {
    if (impl_) return;
    // Whatever is neither a sphere nor a wedge gets a box.
    ShapeType type = ShapeType::Box;
    if (dynamic_cast<SphereCollider*>(this))
        type = ShapeType::Sphere;
    else if (dynamic_cast<WedgeCollider*>(this))
        type = ShapeType::Wedge;
    PhysicsWorld::Impl& world = physics().impl();
    impl_ = new Impl(*this, type);
    if (world.holding > 0) {
        world.hold(*impl_);
        return;
    }
    // Contact events are matched from step to step by a key made of two collider ids, so the id is
    // set before the collider can touch anything.
    impl_->id = nextColliderId();
    world.addCollider(*impl_);
}

void Collider::onDestroy() {
    if (!impl_) return;
    if (impl_->holder) impl_->holder->unhold(impl_->heldIndex);
    if (impl_->world) impl_->world->removeCollider(*impl_);
    delete impl_;
    impl_ = nullptr;
}

}  // namespace engine
