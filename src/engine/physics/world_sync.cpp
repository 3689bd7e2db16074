// Keeps Bullet's objects in line with the scene: membership, shapes, poses, layers and body settings.
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>

#include <algorithm>
#include <cmath>

#include "engine/core/context.hpp"
#include "engine/log/log.hpp"
#include "engine/physics/world_impl.hpp"
#include "engine/scene/game_object.hpp"
#include "engine/scene/object_store.hpp"

namespace engine {
namespace {

constexpr float MinExtent = 1e-3f;  // a collider scaled to nothing keeps a tiny shape
// Upper bound for the collision margin of boxes and wedges. applyDims lowers it for small shapes,
// so the margin stays a fraction of their thinnest side.
constexpr float DefaultMargin = 0.04f;
constexpr float SleepLinear = 0.4f;
constexpr float SleepAngular = 0.5f;
// Added on each side of the box in wakeAround, so bodies that merely touch it, or rest a hair
// away, are found too.
constexpr btScalar WakeMargin = 0.05f;

float minComponent(const glm::vec3& v) {
    return std::min(v.x, std::min(v.y, v.z));
}
float maxComponent(const glm::vec3& v) {
    return std::max(v.x, std::max(v.y, v.z));
}

// Packs the size fields of the three collider classes into one vector, so the sync code can
// compare and apply them alike. The casts rely on the type matching the collider's real class. A
// sphere uses x and leaves the rest at zero, which keeps comparisons stable.
glm::vec3 shapeParams(const Collider& c, ShapeType t) {
    switch (t) {
        case ShapeType::Box:
            return static_cast<const BoxCollider&>(c).size;
        case ShapeType::Sphere:
            return glm::vec3(static_cast<const SphereCollider&>(c).radius, 0.0f, 0.0f);
        case ShapeType::Wedge:
            return static_cast<const WedgeCollider&>(c).size;
    }
    return glm::vec3(1.0f);
}

// Shapes start at unit size and are made once per collider; applyDims resizes them in place, so
// pointers held by compounds and collision objects stay valid.
std::unique_ptr<btCollisionShape> makeShape(ShapeType t) {
    switch (t) {
        case ShapeType::Box:
            return std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
        case ShapeType::Sphere:
            return std::make_unique<btSphereShape>(0.5f);
        case ShapeType::Wedge: {
            // Unit wedge: full bottom face, top edge along +z; scaled to size by local scaling.
            auto hull = std::make_unique<btConvexHullShape>();
            // Two x values times three points give the six corners. Passing false puts off the
            // bounding box, which is worked out once after the loop.
            for (float x : {-0.5f, 0.5f}) {
                hull->addPoint(btVector3(x, -0.5f, -0.5f), false);
                hull->addPoint(btVector3(x, -0.5f, 0.5f), false);
                hull->addPoint(btVector3(x, 0.5f, 0.5f), false);
            }
            hull->recalcLocalAabb();
            return hull;
        }
    }
    return nullptr;
}

// Sizes the shape from its parameters and the object's world scale, without reallocating.
void applyDims(btCollisionShape& shape, ShapeType t, const glm::vec3& params, const glm::vec3& scale) {
    // A negative scale mirrors the object, but extents must be positive, so the sign is dropped.
    const glm::vec3 s = glm::abs(scale);
    switch (t) {
        case ShapeType::Box: {
            auto& box = static_cast<btBoxShape&>(shape);
            const glm::vec3 half = glm::max(0.5f * params * s, glm::vec3(MinExtent));
            // The margin is at most a fifth of the smallest half extent. Half extents (0.05, 1, 1)
            // give min(0.04, 0.01) = 0.01, while (1, 1, 1) keeps 0.04.
            const float margin = std::min(DefaultMargin, 0.2f * minComponent(half));
            // setMargin adjusts the stored dimensions for the new margin, so it must come before
            // they are overwritten. Bullet adds the margin back to them, so taking it off here
            // keeps the outer size at exactly half.
            box.setMargin(margin);
            box.setImplicitShapeDimensions(toBt(half) - btVector3(margin, margin, margin));
            break;
        }
        case ShapeType::Sphere:
            // A sphere cannot become an ellipsoid, so the largest scale component decides: radius
            // 0.5 under scale (1, 2, 1) gives 1.0.
            static_cast<btSphereShape&>(shape).setUnscaledRadius(
                std::max(params.x * maxComponent(s), MinExtent));
            break;
        case ShapeType::Wedge: {
            auto& hull = static_cast<btConvexHullShape&>(shape);
            // The hull spans -0.5 to 0.5, so its local scaling is the full size, not the half
            // size; the floor is doubled to match the one for boxes.
            const glm::vec3 size = glm::max(params * s, glm::vec3(2.0f * MinExtent));
            // Set before the scaling, because setLocalScaling recomputes the hull's cached box and
            // that box includes the margin.
            hull.setMargin(std::min(DefaultMargin, 0.1f * minComponent(size)));
            hull.setLocalScaling(toBt(size));
            break;
        }
    }
}

// World pose of a collider's centre. For a root object the local fields are already world values,
// so no matrix is needed: position (5, 0, 0), scale 2, no rotation and centre (1, 0, 0) give (7,
// 0, 0). Values that are not finite pass through; the callers check for them.
Pose worldPose(const GameObject& go, const glm::vec3& center) {
    const Transform& t = go.transform();
    if (!go.parent())
        return {t.localPosition + t.localRotation * (t.localScale * center), glm::normalize(t.localRotation)};
    return {glm::vec3(t.localToWorld() * glm::vec4(center, 1.0f)), t.rotation()};
}

// The collider's placement in its body's frame, from local fields only, so it is exactly stable while
// the body moves.
Pose poseInBody(const GameObject& go, const GameObject& bodyObject, const glm::vec3& center) {
    const glm::vec3 bodyScale = bodyObject.transform().lossyScale();
    if (&go == &bodyObject) return {bodyScale * center, glm::quat(1.0f, 0.0f, 0.0f, 0.0f)};
    glm::mat4 m(1.0f);
    glm::quat q(1.0f, 0.0f, 0.0f, 0.0f);
    // Each ancestor's local transform is applied from the left, stopping before the body's own, so
    // the body's position and rotation never enter the result.
    for (const GameObject* o = &go; o && o != &bodyObject; o = o->parent()) {
        m = o->transform().localMatrix() * m;
        q = o->transform().localRotation * q;
    }
    // Bullet transforms carry no scale, so the body's scale is multiplied into the offset: a child
    // at local x = 3 under a body scaled by 2 lands at x = 6 in the compound.
    return {bodyScale * glm::vec3(m * glm::vec4(center, 1.0f)), glm::normalize(q)};
}

// The box the broadphase knows, which is what neighbours were paired against (the shape may have
// shrunk since).
void aabbOf(const btCollisionObject& o, btVector3& mn, btVector3& mx) {
    if (const btBroadphaseProxy* p = o.getBroadphaseHandle()) {
        mn = p->m_aabbMin;
        mx = p->m_aabbMax;
    } else {
        o.getCollisionShape()->getAabb(o.getWorldTransform(), mn, mx);
    }
}

// An object being destroyed counts as gone at once, even though its components may still be
// registered with the world.
bool usable(const GameObject& go) {
    return !go.destroying() && go.activeInHierarchy();
}

// Removes by moving the last item into the gap, so the order is not kept. An item that is not in
// the list is ignored.
template <class T>
void eraseSwap(std::vector<T*>& v, T* item) {
    auto it = std::find(v.begin(), v.end(), item);
    if (it == v.end()) return;
    *it = v.back();
    v.pop_back();
}

}  // namespace

// Standalone objects carry their collider in the tag. For a body, the index picks the compound
// child. A body using its one collider's shape directly has no child index to report, so an index
// out of range still resolves when there is a single child; with several it would be ambiguous and
// gives null.
Collider::Impl* colliderOf(const ObjectTag& tag, int index) {
    if (tag.collider) return tag.collider;
    if (!tag.body) return nullptr;
    const auto& children = tag.body->children;
    if (index >= 0 && index < int(children.size())) return children[size_t(index)];
    return children.size() == 1 ? children[0] : nullptr;
}

namespace {
// Ids count per game, so a game's contact order does not depend on the games before it.
struct ColliderIds {
    uint32_t last = 0;
};
}  // namespace

uint32_t nextColliderId() {
    uint32_t& last = context().state<ColliderIds>().last;
    last = (last + 1) & 0x7fffffffu;  // the top bit of an event key marks triggers
    if (last == 0) last = 1;
    return last;
}

// The id is taken when the collider joins a world the first time.
Collider::Impl::Impl(Collider& c, ShapeType t) : owner(c), type(t) {
    shape = makeShape(t);
    tag.collider = this;
}

Collider::Impl::~Impl() = default;

RigidBody::Impl::Impl(RigidBody& b) : owner(b) {
    // Without Bullet's tree of children: a body has few colliders, and the tree allocates a node for
    // every collider that joins it.
    compound = std::make_unique<btCompoundShape>(false);
    btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, compound.get(), btVector3(0, 0, 0));
    info.m_linearSleepingThreshold = SleepLinear;
    info.m_angularSleepingThreshold = SleepAngular;
    body = std::make_unique<btRigidBody>(info);
    body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body->setUserPointer(&tag);
    tag.body = this;
    tag.kind = ObjectKind::Dynamic;
    // Room for a body's usual collider or two, in either role, so that joining a world (a kept or made
    // ahead object coming into play) allocates nothing here.
    children.reserve(2);
    triggers.reserve(2);
}

// Members are destroyed in reverse order of declaration, so the Bullet body goes before the
// compound it points to.
RigidBody::Impl::~Impl() = default;

// ---- membership ----

void PhysicsWorld::Impl::addBody(RigidBody::Impl& b) {
    store = &b.owner.gameObject().store();
    stepListsStale = true;
    b.world = this;
    b.listIndex = int(bodies.size());
    bodies.push_back(&b);
    b.filterVersion = 0;
    b.shapeDirty = true;
    b.kinematic = false;
    b.tag.kind = ObjectKind::Dynamic;
    b.layer = b.owner.gameObject().layer;
    b.synced = Pose{glm::vec3(NAN), glm::quat(NAN, NAN, NAN, NAN)};  // forces the first pose read
    // Colliders below that are nearer to this body than to any other now belong to it.
    std::vector<Collider*>& below = bodyColliders;
    below.clear();
    b.owner.gameObject().getAllInChildren(below);
    for (Collider* c : below)
        if (c->impl() && c->impl()->world == this) c->impl()->bodyDirty = true;
    for (Collider* c : below)
        if (c->impl() && c->impl()->world == this) syncCollider(*c->impl());
    syncBody(b);
}

void PhysicsWorld::Impl::removeBody(RigidBody::Impl& b) {
    while (!b.children.empty()) {
        Collider::Impl& c = *b.children.back();
        leave(c);
        c.body = nullptr;
        c.bodyDirty = true;
    }
    while (!b.triggers.empty()) {
        Collider::Impl& c = *b.triggers.back();
        leave(c);
        c.body = nullptr;
        c.bodyDirty = true;
    }
    if (b.inWorld) removeBodyFromWorld(b);
    setShelved(b, false);
    stepListsStale = true;
    RigidBody::Impl* last = bodies.back();
    bodies[size_t(b.listIndex)] = last;
    last->listIndex = b.listIndex;
    bodies.pop_back();
    b.listIndex = -1;
    b.world = nullptr;
}

void PhysicsWorld::Impl::addCollider(Collider::Impl& c) {
    store = &c.owner.gameObject().store();
    stepListsStale = true;
    c.world = this;
    c.listIndex = int(colliders.size());
    colliders.push_back(&c);
    c.bodyDirty = true;
    c.parentSeen = c.owner.gameObject().parent();
    c.params = glm::vec3(-1.0f);
    c.filterVersion = 0;
    syncCollider(c);
}

void PhysicsWorld::Impl::removeCollider(Collider::Impl& c) {
    leave(c);
    c.body = nullptr;
    setShelved(c, false);
    stepListsStale = true;
    Collider::Impl* last = colliders.back();
    colliders[size_t(c.listIndex)] = last;
    last->listIndex = c.listIndex;
    colliders.pop_back();
    c.listIndex = -1;
    c.world = nullptr;
}

void PhysicsWorld::Impl::adopt(ObjectStore& store) {
    std::vector<RigidBody::Impl*> foundBodies;
    std::vector<Collider::Impl*> foundColliders;
    // Held parts stay held, by this world now.
    const auto holdHere = [&](auto& part) {
        if (!part.held) return false;
        if (part.holder != this) {
            if (part.holder) part.holder->unhold(part.heldIndex);
            hold(part);
        }
        return true;
    };
    store.forEachComponent([&](Component& comp) {
        if (auto* rb = dynamic_cast<RigidBody*>(&comp); rb && rb->impl() && rb->impl()->world != this) {
            if (!holdHere(*rb->impl())) foundBodies.push_back(rb->impl());
        } else if (auto* col = dynamic_cast<Collider*>(&comp);
                   col && col->impl() && col->impl()->world != this) {
            if (!holdHere(*col->impl())) foundColliders.push_back(col->impl());
        }
    });
    for (auto* c : foundColliders)
        if (c->world) c->world->removeCollider(*c);
    for (auto* b : foundBodies)
        if (b->world) b->world->removeBody(*b);
    this->store = &store;
    stepListsStale = true;
    for (auto* b : foundBodies) {
        b->world = this;
        b->listIndex = int(bodies.size());
        bodies.push_back(b);
        b->filterVersion = 0;
        b->shapeDirty = true;
    }
    for (auto* c : foundColliders) addCollider(*c);
    for (auto* b : foundBodies) syncBody(*b);
}

// ---- held parts ----

void PhysicsWorld::Impl::roomForHeld() {
    const size_t heldColliders = heldLive - heldBodies;
    roomFor(bodies, bodies.size() + heldBodies);
    roomFor(stepBodies, bodies.size() + heldBodies);
    roomFor(colliders, colliders.size() + heldColliders);
    roomFor(stepColliders, colliders.size() + heldColliders);
    // Each joins Bullet's world as a body or a standalone object, and is then shelved when hidden.
    world->reserve(size_t(world->getNumCollisionObjects()) + heldLive);
}

void PhysicsWorld::Impl::hold(RigidBody::Impl& b) {
    b.held = true;
    b.holder = this;
    b.heldIndex = int(held.size());
    held.push_back({&b, nullptr});
    ++heldLive;
    ++heldBodies;
}

void PhysicsWorld::Impl::hold(Collider::Impl& c) {
    c.held = true;
    c.holder = this;
    c.heldIndex = int(held.size());
    held.push_back({nullptr, &c});
    ++heldLive;
}

void PhysicsWorld::Impl::unhold(int index) {
    HeldPart& p = held[size_t(index)];
    if (p.body) --heldBodies;
    const auto release = [](auto* part) {
        if (!part) return;
        part->held = false;
        part->holder = nullptr;
        part->heldIndex = -1;
    };
    release(p.body);
    release(p.collider);
    p = {};
    // Indices stay put while any part waits; the list starts over once none does.
    if (--heldLive == 0) held.clear();
}

// What the part's awake would have done, had it not been held.
void PhysicsWorld::Impl::joinHeld(int index) {
    const HeldPart p = held[size_t(index)];
    unhold(index);
    if (p.body) {
        addBody(*p.body);
    } else if (p.collider) {
        p.collider->id = nextColliderId();
        addCollider(*p.collider);
    }
}

void PhysicsWorld::Impl::join(GameObject& object) {
    if (heldLive == 0 || !usable(object)) return;
    joining.clear();
    refreshBodies.clear();
    object.getAllInChildren(refreshBodies);
    for (RigidBody* b : refreshBodies)
        if (b->impl() && b->impl()->holder == this && usable(b->gameObject()))
            joining.push_back(b->impl()->heldIndex);
    refreshColliders.clear();
    object.getAllInChildren(refreshColliders);
    for (Collider* c : refreshColliders)
        if (c->impl() && c->impl()->holder == this && usable(c->gameObject()))
            joining.push_back(c->impl()->heldIndex);
    // In waking order: it decides which parts a body finds, and the compound's order of children.
    std::sort(joining.begin(), joining.end());
    for (int index : joining) joinHeld(index);
}

// ---- colliders ----

RigidBody::Impl* PhysicsWorld::Impl::findBody(const GameObject& go, bool& pending) const {
    pending = false;
    // The nearest body component ends the search even when it cannot be used; a collider never
    // attaches to a body further up. No Impl means the body has not woken, reported through
    // pending. An Impl outside this world gives plain null, and the collider then stands alone.
    for (const GameObject* o = &go; o; o = o->parent())
        if (RigidBody* rb = o->get<RigidBody>()) {
            if (rb->impl() && rb->impl()->world == this) return rb->impl();
            pending = !rb->impl();
            return nullptr;
        }
    return nullptr;
}

namespace {
// Without the pose when the collider rides on its body's own object: its place in the body is its
// centre alone, however the body moves.
ColliderInputs inputsOf(const Collider& col, ShapeType type, const GameObject& go, bool poseFree) {
    const Transform& t = go.transform();
    ColliderInputs in{t.localPosition, t.localRotation, t.localScale, shapeParams(col, type), col.center,
                      col.friction,    col.bounciness,  go.layer,     col.isTrigger ? 1 : 0};
    if (poseFree) {
        in.position = glm::vec3(0.0f);
        in.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    }
    return in;
}
}  // namespace

// A collider on a root object depends on nothing but its own fields and its object's: most of a field
// at rest is that, and is checked by comparing them alone. A moving body's own collider is checked
// without the pose, which changes every step and does not move the collider within the body.
void PhysicsWorld::Impl::syncCollider(Collider::Impl& c) {
    const Collider& col = c.owner;
    const GameObject& go = col.gameObject();
    const bool root = !go.parent() && !c.parentSeen;
    if (c.inputsKnown && root && !c.bodyDirty && c.placement != Placement::Out && col.enabled && usable(go) &&
        (c.placement == Placement::Child || c.filterVersion == filterVersion) &&
        c.inputs == inputsOf(col, c.type, go, c.poseFree))
        return;
    syncColliderFully(c);
    c.inputsKnown = root && !go.parent() && !c.bodyDirty && !c.refused && c.placement != Placement::Out;
    c.poseFree = c.placement == Placement::Child && &c.body->owner.gameObject() == &go;
    if (c.inputsKnown) c.inputs = inputsOf(col, c.type, go, c.poseFree);
}

void PhysicsWorld::Impl::syncColliderFully(Collider::Impl& c) {
    Collider& col = c.owner;
    const GameObject& go = col.gameObject();
    if (go.parent() != c.parentSeen) {
        c.parentSeen = go.parent();
        c.bodyDirty = true;
    }
    if (!col.enabled || !usable(go)) {
        // Hidden with its body, it stays in the body's shape: the body is parked, not taken out, and
        // comes back as it went.
        if (col.enabled && c.placement == Placement::Child && !c.bodyDirty && !go.destroying() &&
            !c.body->owner.gameObject().destroying() && !c.body->owner.gameObject().activeInHierarchy()) {
            setShelved(c, true);
            return;
        }
        // Out of the world holds no body, so a body that goes meanwhile leaves nothing dangling.
        leave(c);
        c.body = nullptr;
        c.bodyDirty = true;
        // Hidden, it stays out until an object is shown; one merely disabled is looked at every step.
        if (!go.destroying() && !go.activeInHierarchy()) setShelved(c, true);
        return;
    }
    setShelved(c, false);
    RigidBody::Impl* body = c.body;
    if (c.bodyDirty) {
        body = findBody(go, c.bodyPending);
        c.bodyDirty = c.bodyPending;  // look again until the pending body wakes
    }
    if (c.bodyPending) {
        leave(c);
        c.body = nullptr;
        return;
    }
    const Placement want = body && !col.isTrigger ? Placement::Child : Placement::Standalone;

    const glm::vec3 scale = go.transform().lossyScale();
    const glm::vec3 params = shapeParams(col, c.type);
    const GameObject* bodyObject = want == Placement::Child ? &body->owner.gameObject() : nullptr;
    // A collider on its body's own object sits at its centre, scaled with the object.
    const Pose pose = bodyObject == &go ? Pose{scale * col.center, glm::quat(1.0f, 0.0f, 0.0f, 0.0f)}
                      : bodyObject      ? poseInBody(go, *bodyObject, col.center)
                                        : worldPose(go, col.center);
    if (!isFinite(scale) || !isFinite(params) || !isFinite(pose.position) || !isFinite(pose.rotation)) {
        if (!c.refused)
            log::error("physics: collider on '{}' has a non-finite size, scale or pose; keeping the last one",
                       go.name);
        c.refused = true;
        return;
    }
    c.refused = false;

    if (want != c.placement || body != c.body ||
        (want == Placement::Standalone && col.isTrigger != c.trigger)) {
        leave(c);
        c.body = body;
        c.trigger = col.isTrigger;
        c.params = params;
        c.scale = scale;
        c.pose = pose;
        c.friction = col.friction;
        c.bounciness = col.bounciness;
        applyDims(*c.shape, c.type, params, scale);
        if (want == Placement::Child)
            enterChild(c);
        else
            enterStandalone(c);
        return;
    }

    const bool resized = params != c.params || scale != c.scale;
    if (resized) {
        c.params = params;
        c.scale = scale;
        applyDims(*c.shape, c.type, params, scale);
    }
    const bool material = col.friction != c.friction || col.bounciness != c.bounciness;
    c.friction = col.friction;
    c.bounciness = col.bounciness;

    if (c.placement == Placement::Child) {
        if (resized || pose != c.pose) {
            c.pose = pose;
            c.body->compound->updateChildTransform(c.childIndex, pose.bt(), true);
            c.body->shapeDirty = true;
        } else if (material) {
            c.body->shapeDirty = true;
        }
        return;
    }

    if (material) {
        c.object->setFriction(col.friction);
        c.object->setRestitution(col.bounciness);
    }
    if (go.layer != c.tag.layer || c.filterVersion != filterVersion) {
        removeStandalone(c);
        c.tag.layer = go.layer;
        addStandalone(c);
    }
    if (resized || pose != c.pose) moveStandalone(c, pose);
}

void PhysicsWorld::Impl::leave(Collider::Impl& c) {
    if (c.placement == Placement::Child) {
        RigidBody::Impl& b = *c.body;
        const int index = c.childIndex;
        b.compound->removeChildShapeByIndex(index);
        // The compound moved its last child into the gap; mirror that.
        b.children[size_t(index)] = b.children.back();
        b.children[size_t(index)]->childIndex = index;
        b.children.pop_back();
        // removeChildShapeByIndex leaves the compound's cached box as it was, so it is recomputed
        // to let it shrink.
        b.compound->recalculateLocalAabb();
        b.shapeDirty = true;
        // The body may be using this collider's shape directly. It must go back to the compound,
        // or it would keep a pointer to a shape it does not own.
        if (b.body->getCollisionShape() == c.shape.get()) useShape(b, b.compound.get());
        // Manifolds name children by index; drop them so none names a moved child.
        if (b.inWorld)
            broadphase->getOverlappingPairCache()->cleanProxyFromPairs(b.body->getBroadphaseHandle(),
                                                                       dispatcher.get());
        // Reset only now: when c was the last child, the index update above wrote to c itself.
        c.childIndex = -1;
    } else if (c.placement == Placement::Standalone) {
        removeStandalone(c);
        if (c.body) eraseSwap(c.body->triggers, &c);
    }
    c.placement = Placement::Out;
}

void PhysicsWorld::Impl::enterChild(Collider::Impl& c) {
    RigidBody::Impl& b = *c.body;
    // The count before adding is the index the new child will get, which keeps child i of the
    // compound equal to children[i].
    c.childIndex = b.compound->getNumChildShapes();
    b.compound->addChildShape(c.pose.bt(), c.shape.get());
    b.children.push_back(&c);
    b.shapeDirty = true;
    c.placement = Placement::Child;
}

void PhysicsWorld::Impl::enterStandalone(Collider::Impl& c) {
    if (!c.object) {
        c.object = std::make_unique<btCollisionObject>();
        c.object->setUserPointer(&c.tag);
    }
    c.object->setCollisionShape(c.shape.get());
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    // A trigger still takes part in overlap detection but pushes nothing.
    if (c.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    c.object->setCollisionFlags(flags);
    c.object->setFriction(c.friction);
    c.object->setRestitution(c.bounciness);
    c.object->setWorldTransform(c.pose.bt());
    c.object->setInterpolationWorldTransform(c.pose.bt());
    // Having a body implies being a trigger here, because a solid collider with a body is placed
    // as a child instead.
    c.tag.kind = c.body      ? ObjectKind::BodyTrigger
                 : c.trigger ? ObjectKind::SceneryTrigger
                             : ObjectKind::Scenery;
    c.tag.body = c.body;
    c.tag.layer = c.owner.gameObject().layer;
    if (c.body) c.body->triggers.push_back(&c);
    c.placement = Placement::Standalone;
    // Comes last, because addStandalone reads the tag's kind, body and layer.
    addStandalone(c);
}

void PhysicsWorld::Impl::addStandalone(Collider::Impl& c) {
    const int layer = c.tag.layer & 31;
    world->addObject(*c.object, int(1u << layer), int(layerMasks[size_t(layer)]));
    c.filterVersion = filterVersion;
    if (c.tag.kind == ObjectKind::BodyTrigger) {
        c.object->forceActivationState(c.body->body->isActive() ? ACTIVE_TAG : ISLAND_SLEEPING);
    } else {
        // Scenery never moves on its own; asleep, Bullet skips it until a body comes near.
        c.object->forceActivationState(ISLAND_SLEEPING);
        btVector3 mn, mx;
        aabbOf(*c.object, mn, mx);
        wakeAround(mn, mx);
    }
}

void PhysicsWorld::Impl::removeStandalone(Collider::Impl& c) {
    if (!c.object || !c.object->getBroadphaseHandle()) return;
    btVector3 mn, mx;
    aabbOf(*c.object, mn, mx);
    world->removeObject(*c.object);
    if (c.tag.kind != ObjectKind::BodyTrigger) wakeAround(mn, mx);
}

void PhysicsWorld::Impl::moveStandalone(Collider::Impl& c, const Pose& pose) {
    btVector3 mn0, mx0, mn1, mx1;
    aabbOf(*c.object, mn0, mx0);
    c.pose = pose;
    c.object->setWorldTransform(pose.bt());
    c.object->setInterpolationWorldTransform(pose.bt());
    world->updateSingleAabb(c.object.get());
    if (c.tag.kind == ObjectKind::BodyTrigger) return;
    aabbOf(*c.object, mn1, mx1);
    // Joins the old and new boxes, so bodies at both places wake: moving from 0..1 to 5..6 along
    // an axis covers 0..6, including whatever lies between.
    mn0.setMin(mn1);
    mx0.setMax(mx1);
    wakeAround(mn0, mx0);
}

void PhysicsWorld::Impl::wakeAround(btVector3 mn, btVector3 mx) {
    struct Waker : btBroadphaseAabbCallback {
        bool process(const btBroadphaseProxy* proxy) override {
            auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
            // Static and kinematic objects are passed over; the rest are activated even if asleep.
            // Returning true lets the query go on to the next object.
            if (!o->isStaticOrKinematicObject()) o->activate(true);
            return true;
        }
    } waker;
    const btVector3 margin(WakeMargin, WakeMargin, WakeMargin);
    broadphase->aabbTest(mn - margin, mx + margin, waker);
}

// ---- bodies ----

void PhysicsWorld::Impl::applyGravity(RigidBody::Impl& b) {
    // The gravity force in Bullet depends on mass, so this is called again after mass changes and
    // whenever the body joins the world.
    b.body->setGravity(b.useGravity && !b.kinematic ? toBt(gravity) : btVector3(0, 0, 0));
}

void PhysicsWorld::Impl::useShape(RigidBody::Impl& b, btCollisionShape* shape) {
    btRigidBody& rb = *b.body;
    if (rb.getCollisionShape() == shape) return;
    rb.setCollisionShape(shape);
    if (!b.inWorld) return;
    // Pairs cache algorithms chosen for the old shape: the body is paired anew, in place, as leaving and
    // entering the world again would allocate.
    btVector3 mn, mx;
    aabbOf(rb, mn, mx);
    world->updateSingleAabb(&rb);
    pairAnew(rb);
    wakeAround(mn, mx);  // a shrinking body must not leave sleepers floating
}

void PhysicsWorld::Impl::refreshBodyShape(RigidBody::Impl& b) {
    b.shapeDirty = false;
    btRigidBody& rb = *b.body;
    // One collider placed at the body's origin is used as it is: convex shapes get Bullet's own
    // box-box and sphere paths, and compound pairs allocate.
    const bool single = b.children.size() == 1 && b.children[0]->pose.position == glm::vec3(0.0f) &&
                        b.children[0]->pose.rotation == glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    useShape(b, single ? b.children[0]->shape.get() : static_cast<btCollisionShape*>(b.compound.get()));
    btCollisionShape& shape = *rb.getCollisionShape();
    const bool empty = b.children.empty();
    btVector3 mn(0, 0, 0), mx(0, 0, 0);
    // With no colliders the box stays at zero, and so do the sweep sizes.
    if (!empty) shape.getAabb(btTransform::getIdentity(), mn, mx);
    const btVector3 half = 0.5f * (mx - mn);
    const float minHalf = half[half.minAxis()];
    // The swept sphere must sit inside the shape, or resting contacts would stop the body.
    b.sweepRadius = 0.8f * minHalf;
    b.sweepThreshold = 0.5f * minHalf;
    b.sweepCenter = 0.5f * (mx + mn);
    // A kinematic body keeps the zero mass set by setKinematic; b.mass remembers the real one for
    // when it turns dynamic again.
    if (!b.kinematic) {
        btVector3 inertia(0, 0, 0);
        if (!empty) shape.calculateLocalInertia(b.mass, inertia);
        rb.setMassProps(b.mass, inertia);
        rb.updateInertiaTensor();
    }
    applyGravity(b);
    if (!empty) {
        // Bullet holds one material per object, so the first child speaks for the whole body.
        // Removing a child can change which one is first, and leave() marks the shape dirty for
        // that.
        rb.setFriction(b.children[0]->owner.friction);
        rb.setRestitution(b.children[0]->owner.bounciness);
    }
    if (b.inWorld) {
        btVector3 oldMin, oldMax, newMin, newMax;
        aabbOf(rb, oldMin, oldMax);
        world->updateSingleAabb(&rb);
        aabbOf(rb, newMin, newMax);
        oldMin.setMin(newMin);
        oldMax.setMax(newMax);
        wakeAround(oldMin, oldMax);  // a shrinking body must not leave sleepers floating
    }
    rb.activate(true);
}

void PhysicsWorld::Impl::addBodyToWorld(RigidBody::Impl& b) {
    const int layer = b.layer & 31;
    b.tag.layer = layer;
    world->addBody(*b.body, int(1u << layer), int(layerMasks[size_t(layer)]));
    b.filterVersion = filterVersion;
    b.inWorld = true;
    if (b.tag.parked)
        b.body->forceActivationState(DISABLE_SIMULATION);
    else if (b.kinematic)
        b.body->forceActivationState(DISABLE_DEACTIVATION);
    applyGravity(b);
}

void PhysicsWorld::Impl::removeBodyFromWorld(RigidBody::Impl& b) {
    btVector3 mn, mx;
    aabbOf(*b.body, mn, mx);
    world->removeObject(*b.body);
    b.inWorld = false;
    if (b.tag.parked) {
        b.tag.parked = false;
        b.body->forceActivationState(ACTIVE_TAG);
    }
    setShelved(b, false);
    wakeAround(mn, mx);
}

namespace {
void stop(btRigidBody& rb) {
    rb.setLinearVelocity(btVector3(0, 0, 0));
    rb.setAngularVelocity(btVector3(0, 0, 0));
    rb.setInterpolationLinearVelocity(btVector3(0, 0, 0));
    rb.setInterpolationAngularVelocity(btVector3(0, 0, 0));
    rb.clearForces();
}
}  // namespace

// Entering Bullet's world allocates (a broadphase proxy, tree nodes), and a kept cube leaves and comes
// back often; so a hidden body keeps its place in the broadphase, parked: no pairs, no simulation, no
// queries, no events, until its object is shown again. Nor is it in any list a step walks, Bullet's or
// ours, so a scene may keep hundreds at no cost per step.
void PhysicsWorld::Impl::park(RigidBody::Impl& b) {
    btRigidBody& rb = *b.body;
    btVector3 mn, mx;
    aabbOf(rb, mn, mx);
    b.tag.parked = true;  // the pair filter and the queries pass it by from now on
    world->bodyParked();
    setShelved(b, true);
    broadphase->getOverlappingPairCache()->removeOverlappingPairsContainingProxy(rb.getBroadphaseHandle(),
                                                                                 dispatcher.get());
    rb.forceActivationState(DISABLE_SIMULATION);
    // Bullet works out a kinematic body's speed from its pose every step, asleep or not; parked, it is
    // no kind at all until it comes back (a kept cube waits kinematic, and a scene keeps hundreds).
    rb.setCollisionFlags(rb.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    stop(rb);
    b.awake = false;
    wakeAround(mn, mx);  // whatever rested on it must fall
}

// Back as a new body is: at rest where its object is now, so that whatever pairs it anew (a switch of
// kind or layer on the way back) meets its neighbours there. The pose is read afresh after.
void PhysicsWorld::Impl::unpark(RigidBody::Impl& b) {
    btRigidBody& rb = *b.body;
    b.tag.parked = false;
    world->bodyUnparked();
    setShelved(b, false);
    stop(rb);
    if (b.kinematic) rb.setCollisionFlags(rb.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    rb.forceActivationState(b.kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
    rb.setDeactivationTime(0.0f);
    const Transform& t = b.owner.gameObject().transform();
    const Pose now{t.position(), t.rotation()};
    if (isFinite(now.position) && isFinite(now.rotation)) {
        rb.setWorldTransform(now.bt());
        rb.setInterpolationWorldTransform(now.bt());
        world->updateSingleAabb(&rb);
    }
    b.awake = true;
    b.fellOut = false;
    b.synced = Pose{glm::vec3(NAN), glm::quat(NAN, NAN, NAN, NAN)};
}

// A body whose layer or the layer matrix changed keeps its place in the broadphase; only its pairs are
// sorted again.
void PhysicsWorld::Impl::refilter(RigidBody::Impl& b) {
    const int layer = b.layer & 31;
    b.tag.layer = layer;
    btBroadphaseProxy& proxy = *b.body->getBroadphaseHandle();
    proxy.m_collisionFilterGroup = int(1u << layer);
    proxy.m_collisionFilterMask = int(layerMasks[size_t(layer)]);
    b.filterVersion = filterVersion;
    pairAnew(*b.body);
}

// Drops the object's pairs and pairs it again, through the filter, with whatever its box overlaps, as
// entering the world would; pairs filtered for what the object was no longer stand.
void PhysicsWorld::Impl::pairAnew(btCollisionObject& o) {
    btBroadphaseProxy* proxy = o.getBroadphaseHandle();
    btOverlappingPairCache* pairs = broadphase->getOverlappingPairCache();
    pairs->removeOverlappingPairsContainingProxy(proxy, dispatcher.get());
    struct Pairer : btBroadphaseAabbCallback {
        btBroadphaseProxy* self;
        btOverlappingPairCache* pairs;
        bool process(const btBroadphaseProxy* other) override {
            if (other != self) pairs->addOverlappingPair(self, const_cast<btBroadphaseProxy*>(other));
            return true;
        }
    } pairer;
    pairer.self = proxy;
    pairer.pairs = pairs;
    broadphase->aabbTest(proxy->m_aabbMin, proxy->m_aabbMax, pairer);
}

// In place: leaving and entering the world again would allocate.
void PhysicsWorld::Impl::setKinematic(RigidBody::Impl& b, bool kinematic) {
    btRigidBody& rb = *b.body;
    btVector3 mn, mx;
    aabbOf(rb, mn, mx);
    b.kinematic = kinematic;
    b.tag.kind = kinematic ? ObjectKind::Kinematic : ObjectKind::Dynamic;
    int flags = rb.getCollisionFlags() &
                ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    stop(rb);
    rb.setInterpolationWorldTransform(rb.getWorldTransform());
    if (kinematic) {
        rb.setMassProps(0.0f, btVector3(0, 0, 0));
        rb.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        rb.updateInertiaTensor();
    } else {
        rb.setCollisionFlags(flags);
        b.shapeDirty = true;  // mass and inertia come back
        rb.forceActivationState(ACTIVE_TAG);
        rb.setDeactivationTime(0.0f);
    }
    if (!b.inWorld) return;
    if (kinematic) rb.forceActivationState(DISABLE_DEACTIVATION);
    applyGravity(b);
    // Which pairs a body has depends on its kind.
    pairAnew(rb);
    wakeAround(mn, mx);
}

void PhysicsWorld::Impl::syncBody(RigidBody::Impl& b) {
    RigidBody& rb = b.owner;
    GameObject& go = rb.gameObject();
    btRigidBody& body = *b.body;
    // A body on a root object whose settings and pose are as last applied: nothing to do.
    if (b.inWorld && !b.tag.parked && !b.shapeDirty && !go.parent() && rb.mass == b.mass &&
        rb.drag == b.drag && rb.angularDrag == b.angularDrag && rb.isKinematic == b.kinematic &&
        rb.useGravity == b.useGravity && rb.continuous == b.continuous && go.layer == b.layer &&
        b.filterVersion == filterVersion && go.transform().localPosition == b.synced.position &&
        go.transform().localRotation == b.synced.rotation && usable(go))
        return;
    if (!usable(go)) {
        if (!b.inWorld) return;
        if (go.destroying())
            removeBodyFromWorld(b);
        else if (!b.tag.parked)
            park(b);
        else
            setShelved(b, true);  // shown and hidden again before a step looked at it
        return;
    }
    const bool returning = b.tag.parked;
    if (returning) unpark(b);

    if (rb.mass != b.mass) {
        if (std::isfinite(rb.mass) && rb.mass > 0.0f) {
            b.mass = rb.mass;
            b.shapeDirty = true;
        } else if (!b.refusedMass) {
            log::error("physics: body on '{}' refused mass {}; keeping {}", go.name, rb.mass, b.mass);
            b.refusedMass = true;
        }
    }
    if (rb.drag != b.drag || rb.angularDrag != b.angularDrag) {
        // Bullet damping is the fraction of speed lost per second; drag is per step of FixedStep.
        auto damping = [](float drag) {
            if (!(drag > 0.0f)) return 0.0f;
            const float perStep = std::max(0.0f, 1.0f - drag * PhysicsWorld::FixedStep);
            return 1.0f - std::pow(perStep, 1.0f / PhysicsWorld::FixedStep);
        };
        b.drag = rb.drag;
        b.angularDrag = rb.angularDrag;
        body.setDamping(damping(rb.drag), damping(rb.angularDrag));
    }
    if (rb.isKinematic != b.kinematic) {
        // The body starts from where its object is now.
        const Pose now{go.transform().position(), go.transform().rotation()};
        if (isFinite(now.position) && isFinite(now.rotation)) {
            body.setWorldTransform(now.bt());
            b.synced = now;
        }
        setKinematic(b, rb.isKinematic);
    }
    if (rb.useGravity != b.useGravity) {
        b.useGravity = rb.useGravity;
        applyGravity(b);
        body.activate(true);
    }
    b.continuous = rb.continuous;
    if (b.shapeDirty) refreshBodyShape(b);

    const Pose now{go.transform().position(), go.transform().rotation()};
    if (!(now == b.synced)) {
        if (!isFinite(now.position) || !isFinite(now.rotation)) {
            if (!b.refused)
                log::error("physics: body on '{}' was moved to a non-finite pose; refused", go.name);
            b.refused = true;
            if (!b.kinematic) writeBack(b);  // the object gets its last valid pose back
        } else {
            b.refused = false;
            btVector3 mn, mx;
            aabbOf(body, mn, mx);
            body.setWorldTransform(now.bt());
            // A kinematic body's step velocity comes from its last pose; one coming back into the world
            // (a kept object reused) starts at rest where it is put, as a new one does.
            if (!b.kinematic || !b.inWorld || returning) body.setInterpolationWorldTransform(now.bt());
            if (b.inWorld) {
                world->updateSingleAabb(&body);
                if (!b.kinematic && !returning) wakeAround(mn, mx);  // whatever rested on it must fall
            }
            body.activate(true);
            b.synced = {go.transform().position(), go.transform().rotation()};
            followBodyTriggers(b);
        }
    }

    if (!b.inWorld) {
        b.layer = go.layer;
        addBodyToWorld(b);
    } else if (go.layer != b.layer || b.filterVersion != filterVersion) {
        b.layer = go.layer;
        refilter(b);
        body.activate(true);
    } else if (returning) {
        pairAnew(body);
    }
}

// ---- what a step walks ----

void PhysicsWorld::Impl::setShelved(RigidBody::Impl& b, bool on) {
    if (b.shelved == on) return;
    b.shelved = on;
    shelved += on ? 1 : -1;
    stepListsStale = true;
}

void PhysicsWorld::Impl::setShelved(Collider::Impl& c, bool on) {
    if (c.shelved == on) return;
    c.shelved = on;
    shelved += on ? 1 : -1;
    stepListsStale = true;
}

void PhysicsWorld::Impl::prepareStepLists() {
    // Only a shown object can bring back what was shelved; the step's own sync decides what then happens
    // to it, as it would have every step.
    if (shelved > 0 && store && store->shownVersion() != shownSeen) {
        shownSeen = store->shownVersion();
        for (Collider::Impl* c : colliders) {
            if (!c->shelved) continue;
            const GameObject& go = c->owner.gameObject();
            const bool bodyShown = c->placement == Placement::Child && usable(c->body->owner.gameObject());
            if (usable(go) || bodyShown) setShelved(*c, false);
        }
        for (RigidBody::Impl* b : bodies)
            if (b->shelved && usable(b->owner.gameObject())) setShelved(*b, false);
    }
    if (!stepListsStale) return;
    stepListsStale = false;
    stepColliders.clear();
    for (Collider::Impl* c : colliders)
        if (!c->shelved) stepColliders.push_back(c);
    stepBodies.clear();
    for (RigidBody::Impl* b : bodies)
        if (!b->shelved) stepBodies.push_back(b);
}

void PhysicsWorld::Impl::writeBack(RigidBody::Impl& b) {
    const btTransform& t = b.body->getWorldTransform();
    const glm::vec3 p = toGlm(t.getOrigin());
    const glm::quat q = toGlm(t.getRotation());
    if (!isFinite(p) || !isFinite(q)) return;
    Transform& tr = b.owner.gameObject().transform();
    if (!tr.parent()) {  // most bodies: the world pose is the local one
        tr.localPosition = p;
        tr.localRotation = glm::normalize(q);
        b.synced = {tr.localPosition, tr.localRotation};
        return;
    }
    tr.setPosition(p);
    tr.setRotation(q);
    b.synced = {tr.position(), tr.rotation()};
}

void PhysicsWorld::Impl::followBodyTriggers(RigidBody::Impl& b) {
    const bool active = b.body->isActive();
    for (Collider::Impl* c : b.triggers) {
        // Shares the body's sleep state, so a resting body's triggers rest with it.
        c->object->forceActivationState(active ? ACTIVE_TAG : ISLAND_SLEEPING);
        // Uses the scene object's pose, so the body's object must already hold the new one when
        // this runs.
        const Pose pose = worldPose(c->owner.gameObject(), c->owner.center);
        if (pose != c->pose && isFinite(pose.position) && isFinite(pose.rotation)) moveStandalone(*c, pose);
    }
}

}  // namespace engine
