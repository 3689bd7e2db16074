// Bullet-side state behind the physics components and the world; included by physics sources only.
#pragma once
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <vector>

#include "engine/physics/physics_world.hpp"
#include "engine/scene/handle.hpp"

namespace engine {

// Room for n in a list (ours or Bullet's), growing as an append would, so that parts joining one by one
// neither allocate nor copy the list each time.
template <class List>
void roomFor(List& list, size_t n) {
    const size_t capacity = size_t(list.capacity());
    if (n > capacity) list.reserve(decltype(list.capacity())(std::max(n, 2 * capacity)));
}

class GameObject;
class ObjectStore;

inline btVector3 toBt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
inline btQuaternion toBt(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}
inline glm::vec3 toGlm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline glm::quat toGlm(const btQuaternion& q) {
    return {q.w(), q.x(), q.y(), q.z()};
}
inline bool isFinite(const glm::quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// What a Bullet collision object stands for; its user pointer points here.
enum class ObjectKind : uint8_t { Scenery, SceneryTrigger, BodyTrigger, Dynamic, Kinematic };

struct ObjectTag {
    ObjectKind kind = ObjectKind::Scenery;
    RigidBody::Impl* body = nullptr;     // the body itself, or the one a trigger rides on
    Collider::Impl* collider = nullptr;  // set on objects that stand for one collider
    int layer = 0;
    // A body kept in the broadphase while its object is hidden: it takes part in nothing.
    bool parked = false;
};

inline const ObjectTag* tagOf(const btCollisionObject* o) {
    return static_cast<const ObjectTag*>(o->getUserPointer());
}

enum class ShapeType : uint8_t { Box, Sphere, Wedge };

// What a collider on a root object was last synced from: while none of it changes, neither do its
// shape, pose, material or layer, and the step need not work them out again.
struct ColliderInputs {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{0.0f};
    glm::vec3 params{0.0f};
    glm::vec3 center{0.0f};
    float friction = 0.0f;
    float bounciness = 0.0f;
    int32_t layer = 0;
    int32_t trigger = 0;
    // Bitwise: equal bits are surely the same inputs, and the struct has no padding.
    bool operator==(const ColliderInputs& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};
static_assert(sizeof(ColliderInputs) == 20 * 4);
// Where a collider's shape is: nowhere, in its body's compound, or in an object of its own (scenery
// and triggers, which must not share their body's contact response).
enum class Placement : uint8_t { Out, Child, Standalone };

struct Pose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool operator==(const Pose&) const = default;
    btTransform bt() const { return btTransform(toBt(rotation), toBt(position)); }
};

struct Collider::Impl {
    Impl(Collider& c, ShapeType t);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    Collider& owner;
    ShapeType type;
    PhysicsWorld::Impl* world = nullptr;
    int listIndex = -1;
    uint32_t id = 0;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;  // made on first standalone placement
    ObjectTag tag;
    RigidBody::Impl* body = nullptr;
    const GameObject* parentSeen = nullptr;
    bool bodyDirty = true;
    bool bodyPending = false;  // the nearest body has not woken yet
    Placement placement = Placement::Out;
    int childIndex = -1;
    bool trigger = false;
    // Inputs last applied to Bullet, compared each step to notice changes cheaply.
    glm::vec3 params{-1.0f};
    glm::vec3 scale{0.0f};
    Pose pose;
    float friction = -1.0f;
    float bounciness = -1.0f;
    uint32_t filterVersion = 0;
    uint32_t queryStamp = 0;
    bool refused = false;  // a non-finite scale or pose was refused (and logged once)
    bool shelved = false;  // its object is hidden: out of the step's list until an object is shown
    bool inputsKnown = false;
    bool poseFree = false;  // on its body's own object: inputs leave the pose out
    // Woke under a hold: out of the world, without an id, until it joins (see PhysicsWorld::Hold).
    bool held = false;
    PhysicsWorld::Impl* holder = nullptr;
    int heldIndex = -1;
    ColliderInputs inputs;
    // Bit k: every component that would receive this collider's events of kind k skips them. Worked out
    // for these receivers holding this many components at the world's quiet epoch; components are only
    // appended and quiet marks only added, so nothing else makes it stale.
    uint8_t unheard = 0;
    uint32_t unheardEpoch = 0;  // 0: not worked out yet
    size_t unheardCount = 0;
    const GameObject* unheardOn[2]{};
};

struct RigidBody::Impl {
    explicit Impl(RigidBody& b);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    RigidBody& owner;
    PhysicsWorld::Impl* world = nullptr;
    int listIndex = -1;
    std::unique_ptr<btCompoundShape> compound;  // the body's shape, unless one collider is used directly
    std::unique_ptr<btRigidBody> body;
    ObjectTag tag;
    std::vector<Collider::Impl*> children;  // child i of the compound is children[i]
    std::vector<Collider::Impl*> triggers;  // trigger colliders riding on this body
    bool inWorld = false;
    bool shapeDirty = true;
    // Settings last applied to Bullet.
    bool kinematic = false;
    bool useGravity = true;
    bool continuous = true;
    float mass = 1.0f;
    float drag = -1.0f;
    float angularDrag = -1.0f;
    int layer = 0;
    uint32_t filterVersion = 0;
    Pose synced;        // the object's pose as last read or written
    bool awake = true;  // active after the last step, so the step that puts it to sleep still writes back
    float sweepRadius = 0.0f;
    float sweepThreshold = 0.0f;
    btVector3 sweepCenter{0, 0, 0};
    bool fellOut = false;
    bool shelved = false;      // parked while its object is hidden: out of the step's list
    bool refused = false;      // a non-finite pose was refused (and logged once)
    bool refusedMass = false;  // likewise a mass that is not positive
    // Woke under a hold: out of the world until it joins (see PhysicsWorld::Hold).
    bool held = false;
    PhysicsWorld::Impl* holder = nullptr;
    int heldIndex = -1;
};

// Adds the engine's limits to Bullet's step: a cap on the push-apart speed, and swept collision for
// every body (Bullet's own sweeps convex shapes only, so compound bodies would tunnel).
class DynamicsWorld final : public btDiscreteDynamicsWorld {
public:
    DynamicsWorld(PhysicsWorld::Impl& owner, btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s,
                  btCollisionConfiguration* c)
        : btDiscreteDynamicsWorld(d, b, s, c), owner_(owner) {}
    void solveConstraints(btContactSolverInfo& info) override;

    // Membership goes through these, so that parked bodies can be set aside: a parked body keeps its
    // broadphase proxy (making one allocates) but leaves the lists Bullet walks every step.
    void addObject(btCollisionObject& o, int group, int mask);
    void addBody(btRigidBody& b, int group, int mask);
    void removeObject(btCollisionObject& o);
    // Room for n collision objects in Bullet's lists and in the ones kept while bodies are set aside.
    void reserve(size_t n);
    // Called once a body's tag says parked, and once it no longer does.
    void bodyParked();
    void bodyUnparked();
    // Before a step: Bullet's lists as they should be.
    void sortLists() {
        if (stale_) rebuildLists();
    }
    int objectCount() const {
        return aside_ > 0 ? int(allObjects_.size()) - aside_ : getNumCollisionObjects();
    }

protected:
    void predictUnconstraintMotion(btScalar dt) override;
    void integrateTransforms(btScalar dt) override;

private:
    void rebuildLists();

    PhysicsWorld::Impl& owner_;
    // While bodies are set aside: Bullet's lists as Bullet would keep them with those bodies in (appended
    // to, swap-removed from). Its own lists are these without them, in this order, so the others keep
    // their places relative to each other, and with them the islands and the solver's order they would
    // have had.
    std::vector<btCollisionObject*> allObjects_;
    std::vector<btRigidBody*> allBodies_;
    int aside_ = 0;
    bool stale_ = false;  // Bullet's lists do not follow the two above yet
};

class PairFilter : public btOverlapFilterCallback {
public:
    explicit PairFilter(const PhysicsWorld::Impl& w) : world_(w) {}
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;

private:
    const PhysicsWorld::Impl& world_;
};

struct PhysicsWorld::Impl {
    Impl();
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Membership: components join at awake and leave at their destroy step.
    void addBody(RigidBody::Impl& b);
    void removeBody(RigidBody::Impl& b);
    void addCollider(Collider::Impl& c);
    void removeCollider(Collider::Impl& c);
    // Takes over the physics components of objects that outlived the previous world.
    void adopt(ObjectStore& store);
    // Parts that wake under a hold wait here; they join as at their awake, in the order they woke.
    void hold(RigidBody::Impl& b);
    void hold(Collider::Impl& c);
    void unhold(int index);
    void join(GameObject& object);
    void joinHeld(int index);
    // Room in the world's lists for every held part, made once a hold closes.
    void roomForHeld();

    // Bring Bullet in line with the scene objects.
    void syncCollider(Collider::Impl& c);
    void syncColliderFully(Collider::Impl& c);
    void syncBody(RigidBody::Impl& b);

    void step(float dt);
    bool pairWanted(const ObjectTag& a, const ObjectTag& b) const;
    void wakeAround(btVector3 aabbMin, btVector3 aabbMax);
    void applyGravity(RigidBody::Impl& b);

    // Called by the dynamics world inside a step.
    void sweepFastBodies(float dt);
    void restoreSweptVelocities();
    void limitPenetration(const btContactSolverInfo& info);

    // Sync helpers.
    RigidBody::Impl* findBody(const GameObject& go, bool& pending) const;
    void leave(Collider::Impl& c);
    void enterChild(Collider::Impl& c);
    void enterStandalone(Collider::Impl& c);
    void addStandalone(Collider::Impl& c);
    void removeStandalone(Collider::Impl& c);
    void moveStandalone(Collider::Impl& c, const Pose& pose);
    void refreshBodyShape(RigidBody::Impl& b);
    void useShape(RigidBody::Impl& b, btCollisionShape* shape);
    void addBodyToWorld(RigidBody::Impl& b);
    void removeBodyFromWorld(RigidBody::Impl& b);
    void park(RigidBody::Impl& b);
    void unpark(RigidBody::Impl& b);
    void refilter(RigidBody::Impl& b);
    void pairAnew(btCollisionObject& o);
    void setKinematic(RigidBody::Impl& b, bool kinematic);
    void writeBack(RigidBody::Impl& b);
    void followBodyTriggers(RigidBody::Impl& b);
    void setShelved(RigidBody::Impl& b, bool shelved);
    void setShelved(Collider::Impl& c, bool shelved);
    void prepareStepLists();

    // Events.
    void collectEvents();
    void dispatchEvents();

    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<DynamicsWorld> world;
    PairFilter filter{*this};

    std::vector<RigidBody::Impl*> bodies;
    std::vector<Collider::Impl*> colliders;
    // What a step syncs and writes back: the lists above, in their order, but for what is shelved while
    // its object is hidden (parked bodies, their colliders, colliders out of the world). Made again when
    // membership changes; what is shelved is looked at again only once the store has shown an object.
    std::vector<RigidBody::Impl*> stepBodies;
    std::vector<Collider::Impl*> stepColliders;
    bool stepListsStale = true;
    int shelved = 0;
    uint64_t shownSeen = 0;
    const ObjectStore* store = nullptr;
    std::array<uint32_t, 32> layerMasks{};
    uint32_t filterVersion = 1;
    glm::vec3 gravity{0.0f, -9.81f, 0.0f};
    float maxDepenetrationSpeed = 0.0f;
    float fellOutY = -1e30f;
    std::function<void(RigidBody&)> fellOutListener;
    bool stepping = false;
    std::vector<Collider*> refreshColliders;  // refresh()'s scratch
    std::vector<RigidBody*> refreshBodies;
    std::vector<Collider*> bodyColliders;  // addBody's scratch

    // Parts that woke under a hold, in waking order; null where one has joined or gone since.
    struct HeldPart {
        RigidBody::Impl* body = nullptr;
        Collider::Impl* collider = nullptr;
    };
    std::vector<HeldPart> held;
    size_t heldLive = 0;
    size_t heldBodies = 0;
    int holding = 0;
    std::vector<int> joining;  // join()'s scratch

    // Objects are freed only at the end of a frame, so the colliders outlive the step's dispatch.
    // An event whose receivers all skip its kind is neither copied nor dispatched.
    struct EventRecord {
        uint64_t key;
        Collider* a;
        Collider* b;
        bool trigger;
        bool begin;
        bool rested;  // delivered once at rest already: components that hear a rest once skip it
        bool atRest;  // rested before this step
        bool copied;  // seen holds the manifold's contacts
        // Found unheard at rest: so it stays while its receivers gain no component and no component
        // turns quiet, which is checked here without going through the colliders.
        bool unheardAtRest;
        uint32_t unheardEpoch;
        size_t unheardCount;         // the receivers' components then
        const GameObject* heard[4];  // the receivers
        Collision seen[2];           // as a receives it, and as b does (contacts only)
    };
    // By manifold index: the manifold seen there in the last step and whether it made an event, kept in
    // records at the same index, so that a pair at rest is neither read again nor copied.
    struct ManifoldMemo {
        const btPersistentManifold* manifold;
        bool event;
    };
    std::vector<ManifoldMemo> memos;
    std::vector<EventRecord> records;
    // Whether nobody would receive the event, or a collider's events of a kind (see eventKind).
    bool unheard(const EventRecord& e);
    bool unheard(Collider& c, int kind);
    void rememberUnheard(EventRecord& e);
    std::vector<int> events;  // manifold indices with an event this step, in order
    std::vector<uint64_t> keys;
    std::vector<uint64_t> previousKeys;
    std::vector<Ref<RigidBody>> fellOut;
    uint32_t quietEpoch = 1;  // counts the dispatches that left a component newly quiet

    struct SweptBody {
        btRigidBody* body;
        btVector3 linear;
        btVector3 angular;
    };
    std::vector<SweptBody> swept;
    btSphereShape sweepSphere{0.5f};

    // Query scratch, reused so queries do not allocate.
    btSphereShape probeSphere{0.5f};
    uint32_t queryStamp = 0;
};

// The next collider id of the running game.
uint32_t nextColliderId();

// The collider a contact or hit names: the object's own, or the compound child at `index`.
Collider::Impl* colliderOf(const ObjectTag& tag, int index);

}  // namespace engine
