// The physics world: Bullet setup, the fixed step, layer filtering, and contact and trigger callbacks.
#include "engine/physics/physics_world.hpp"

#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include <algorithm>
#include <cmath>

#include "engine/core/context.hpp"
#include "engine/log/log.hpp"
#include "engine/memory/size_class_heap.hpp"
#include "engine/physics/world_impl.hpp"
#include "engine/scene/game_object.hpp"
#include "engine/scene/object_store.hpp"

namespace engine {

void DynamicsWorld::solveConstraints(btContactSolverInfo& info) {
    owner_.limitPenetration(info);
    btDiscreteDynamicsWorld::solveConstraints(info);
}

void DynamicsWorld::predictUnconstraintMotion(btScalar dt) {
    // Bullet predicts every body; a sleeping one stays where it is, and there are many at rest.
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (body->isStaticOrKinematicObject() || !body->isActive()) continue;
        body->applyDamping(dt);
        body->predictIntegratedTransform(dt, body->getInterpolationWorldTransform());
    }
}

void DynamicsWorld::integrateTransforms(btScalar dt) {
    owner_.sweepFastBodies(float(dt));
    btDiscreteDynamicsWorld::integrateTransforms(dt);
    owner_.restoreSweptVelocities();
}

namespace {

bool parkedObject(const btCollisionObject* o) {
    const ObjectTag* t = tagOf(o);
    return t && t->parked;
}

// As Bullet takes an entry out of its lists.
template <class T>
void swapRemove(std::vector<T*>& v, const btCollisionObject* item) {
    auto it = std::find(v.begin(), v.end(), item);
    if (it == v.end()) return;
    *it = v.back();
    v.pop_back();
}

}  // namespace

void DynamicsWorld::addObject(btCollisionObject& o, int group, int mask) {
    addCollisionObject(&o, group, mask);
    if (aside_ > 0) allObjects_.push_back(&o);
}

void DynamicsWorld::addBody(btRigidBody& b, int group, int mask) {
    const int moving = m_nonStaticRigidBodies.size();
    addRigidBody(&b, group, mask);
    if (aside_ == 0) return;
    allObjects_.push_back(&b);
    if (m_nonStaticRigidBodies.size() > moving) allBodies_.push_back(&b);
}

void DynamicsWorld::removeObject(btCollisionObject& o) {
    if (aside_ > 0) {
        swapRemove(allObjects_, &o);
        swapRemove(allBodies_, &o);
        if (parkedObject(&o)) --aside_;
        stale_ = true;
    }
    // One set aside is in neither of Bullet's lists (its index there is -1): Bullet only drops its proxy.
    removeCollisionObject(&o);
    if (aside_ == 0 && stale_) rebuildLists();
}

void DynamicsWorld::reserve(size_t n) {
    roomFor(m_collisionObjects, n);
    roomFor(m_nonStaticRigidBodies, n);
    roomFor(allObjects_, n);
    roomFor(allBodies_, n);
}

void DynamicsWorld::bodyParked() {
    if (aside_++ == 0) {
        allObjects_.clear();
        for (int i = 0; i < m_collisionObjects.size(); ++i) allObjects_.push_back(m_collisionObjects[i]);
        allBodies_.clear();
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
            allBodies_.push_back(m_nonStaticRigidBodies[i]);
    }
    stale_ = true;
}

void DynamicsWorld::bodyUnparked() {
    --aside_;
    stale_ = true;
    if (aside_ == 0) rebuildLists();
}

void DynamicsWorld::rebuildLists() {
    stale_ = false;
    m_collisionObjects.resize(0);
    for (btCollisionObject* o : allObjects_) {
        if (parkedObject(o)) {
            o->setWorldArrayIndex(-1);
            continue;
        }
        o->setWorldArrayIndex(m_collisionObjects.size());
        m_collisionObjects.push_back(o);
    }
    m_nonStaticRigidBodies.resize(0);
    for (btRigidBody* b : allBodies_)
        if (!parkedObject(b)) m_nonStaticRigidBodies.push_back(b);
    if (aside_ > 0) return;
    allObjects_.clear();
    allBodies_.clear();
}

namespace {

// The usual engine default: materials meet at the average of their friction and bounciness.
btScalar averageFriction(const btCollisionObject* a, const btCollisionObject* b) {
    return 0.5f * (a->getFriction() + b->getFriction());
}
btScalar averageRestitution(const btCollisionObject* a, const btCollisionObject* b) {
    return 0.5f * (a->getRestitution() + b->getRestitution());
}

bool isScenery(ObjectKind k) {
    return k == ObjectKind::Scenery || k == ObjectKind::SceneryTrigger;
}
bool isTrigger(ObjectKind k) {
    return k == ObjectKind::SceneryTrigger || k == ObjectKind::BodyTrigger;
}

bool usable(const GameObject& go) {
    return !go.destroying() && go.activeInHierarchy();
}

uint64_t pairKey(uint32_t a, uint32_t b, bool trigger) {
    const uint64_t lo = std::min(a, b), hi = std::max(a, b);
    return (trigger ? (1ull << 63) : 0ull) | (lo << 32) | hi;
}

}  // namespace

bool PhysicsWorld::Impl::pairWanted(const ObjectTag& a, const ObjectTag& b) const {
    if (a.parked || b.parked) return false;
    if (!(layerMasks[size_t(a.layer & 31)] >> (b.layer & 31) & 1u)) return false;
    if (isScenery(a.kind) && isScenery(b.kind)) return false;
    if (isTrigger(a.kind) || isTrigger(b.kind)) return a.body != b.body || !a.body;
    // Contacts need a dynamic body; kinematic bodies do not touch scenery or each other.
    return a.kind == ObjectKind::Dynamic || b.kind == ObjectKind::Dynamic;
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
    const ObjectTag* ta = tagOf(static_cast<const btCollisionObject*>(a->m_clientObject));
    const ObjectTag* tb = tagOf(static_cast<const btCollisionObject*>(b->m_clientObject));
    return ta && tb && world_.pairWanted(*ta, *tb);
}

PhysicsWorld::Impl::Impl() {
    // Installed before main by its static initialiser; named here so that a program with a world links it.
    libraryHeaps();
    layerMasks.fill(AllLayers);
    // Bullet's default pools (4096 contact manifolds and pair algorithms, filled in at once) are 4 MB a
    // world; a full field needs far fewer, and past a pool Bullet takes memory from the heap.
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = 1024;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = 1024;
    config = std::make_unique<btDefaultCollisionConfiguration>(pools);
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<DynamicsWorld>(*this, dispatcher.get(), broadphase.get(), solver.get(),
                                            config.get());
    world->setGravity(toBt(gravity));
    world->getPairCache()->setOverlapFilterCallback(&filter);
    // Sleeping bodies and scenery keep their boxes; whatever moves them updates them.
    world->setForceUpdateAllAabbs(false);
    gCalculateCombinedFrictionCallback = averageFriction;
    gCalculateCombinedRestitutionCallback = averageRestitution;
    events.reserve(256);
    records.reserve(256);
    memos.reserve(256);
    keys.reserve(256);
    previousKeys.reserve(256);
    fellOut.reserve(16);
    swept.reserve(16);
}

PhysicsWorld::Impl::~Impl() {
    // Components outlive a world at scene loads; they keep their shapes and wait for the next one.
    while (!colliders.empty()) removeCollider(*colliders.back());
    while (!bodies.empty()) removeBody(*bodies.back());
    // Held parts wait, held still, for the next world to take them over.
    for (const HeldPart& p : held) {
        if (p.body) p.body->holder = nullptr;
        if (p.collider) p.collider->holder = nullptr;
    }
}

void PhysicsWorld::Impl::limitPenetration(const btContactSolverInfo& info) {
    if (!(maxDepenetrationSpeed > 0.0f)) return;
    // Bullet pushes a contact apart at depth * erp / dt; capping the depth it sees caps that speed.
    const btScalar erp = std::max(info.m_erp, info.m_erp2);
    if (!(erp > 0.0f)) return;
    const btScalar maxDepth = maxDepenetrationSpeed * info.m_timeStep / erp;
    const int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        for (int k = 0; k < m->getNumContacts(); ++k) {
            btManifoldPoint& p = m->getContactPoint(k);
            if (p.m_distance1 < -maxDepth) p.m_distance1 = -maxDepth;
        }
    }
}

namespace {

// Finds the first thing a fast body's inner sphere would hit on its way this step.
struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    SweepCallback(const PhysicsWorld::Impl& w, const btCollisionObject& me, const btVector3& from,
                  const btVector3& to)
        : ClosestConvexResultCallback(from, to), world(w), self(me), motion(to - from) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (other == &self || !other->hasContactResponse()) return false;
        const ObjectTag* a = tagOf(&self);
        const ObjectTag* b = tagOf(other);
        return a && b && world.pairWanted(*a, *b);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        const btVector3 n = normalInWorldSpace
                                ? r.m_hitNormalLocal
                                : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Touching already, or moving away or along: the contact solver deals with it.
        if (r.m_hitFraction <= 0.0f || n.dot(motion) >= 0.0f) return 1.0f;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }

    const PhysicsWorld::Impl& world;
    const btCollisionObject& self;
    btVector3 motion;
};

}  // namespace

void PhysicsWorld::Impl::sweepFastBodies(float dt) {
    swept.clear();
    for (RigidBody::Impl* b : stepBodies) {
        if (!b->inWorld || b->kinematic || !b->continuous || !(b->sweepThreshold > 0.0f)) continue;
        btRigidBody& rb = *b->body;
        if (!rb.isActive()) continue;
        const btVector3 motion = rb.getLinearVelocity() * dt;
        if (motion.length2() <= b->sweepThreshold * b->sweepThreshold) continue;
        const btVector3 from = rb.getWorldTransform() * b->sweepCenter;
        const btVector3 to = from + motion;
        sweepSphere.setUnscaledRadius(b->sweepRadius);
        SweepCallback hit(*this, rb, from, to);
        world->convexSweepTest(&sweepSphere, btTransform(btQuaternion::getIdentity(), from),
                               btTransform(btQuaternion::getIdentity(), to), hit);
        if (!hit.hasHit() || !(hit.m_closestHitFraction < 1.0f)) continue;
        // Integrate only up to the hit; the next step's contact stops the body there.
        swept.push_back({&rb, rb.getLinearVelocity(), rb.getAngularVelocity()});
        rb.setLinearVelocity(rb.getLinearVelocity() * hit.m_closestHitFraction);
        rb.setAngularVelocity(rb.getAngularVelocity() * hit.m_closestHitFraction);
    }
}

void PhysicsWorld::Impl::restoreSweptVelocities() {
    for (const SweptBody& s : swept) {
        s.body->setLinearVelocity(s.linear);
        s.body->setAngularVelocity(s.angular);
    }
    swept.clear();
}

void PhysicsWorld::Impl::step(float dt) {
    if (stepping || !(dt > 0.0f) || !std::isfinite(dt)) return;
    // Callbacks may throw; the world must still step next time.
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{stepping};
    stepping = true;
    prepareStepLists();
    // Colliders first: they mark the bodies whose shapes changed.
    for (size_t i = 0; i < stepColliders.size(); ++i) syncCollider(*stepColliders[i]);
    for (size_t i = 0; i < stepBodies.size(); ++i) syncBody(*stepBodies[i]);

    world->sortLists();
    world->stepSimulation(dt, 0);

    fellOut.clear();
    for (RigidBody::Impl* b : stepBodies) {
        if (!b->inWorld || b->kinematic || b->tag.parked) continue;
        const bool active = b->body->isActive();
        if (active || b->awake) {
            writeBack(*b);
            followBodyTriggers(*b);
        }
        b->awake = active;
        const float y = b->body->getWorldTransform().getOrigin().y();
        if (y < fellOutY) {
            if (!b->fellOut && fellOutListener) fellOut.push_back(Ref<RigidBody>(&b->owner));
            b->fellOut = true;
        } else {
            b->fellOut = false;
        }
    }
    collectEvents();
    dispatchEvents();
}

namespace {

// The objects whose components receive a collider's callbacks: its own and, when its body sits on an
// ancestor, the body's.
std::array<GameObject*, 2> receiversOf(Collider& c) {
    std::array<GameObject*, 2> targets{&c.gameObject(), nullptr};
    if (const RigidBody::Impl* body = c.impl()->body; body && &body->owner.gameObject() != targets[0])
        targets[1] = &body->owner.gameObject();
    return targets;
}

// The kinds of event, by the quiet marks that make a component skip them.
constexpr uint8_t ContactPersistAtRest = Component::kQuietContactPersist | Component::kQuietContactAtRest;
constexpr std::array<uint8_t, 5> KindQuiet{Component::kQuietContactBegin, Component::kQuietContactPersist,
                                           ContactPersistAtRest, Component::kQuietTriggerBegin,
                                           Component::kQuietTriggerPersist};

int eventKind(bool trigger, bool begin, bool atRest) {
    if (trigger) return begin ? 3 : 4;
    return begin ? 0 : atRest ? 2 : 1;
}

size_t componentCount(const GameObject* const (&objects)[4]) {
    size_t n = 0;
    for (const GameObject* go : objects)
        if (go) n += go->components().size();
    return n;
}

void copyContacts(PhysicsWorld::Impl::EventRecord& e, const btPersistentManifold& m) {
    e.copied = true;
    if (e.trigger) return;
    const int used = std::min(m.getNumContacts(), Collision::MaxContacts);
    const Ref<Collider> refA(e.a), refB(e.b);
    e.seen[0].collider = refB;
    e.seen[1].collider = refA;
    e.seen[0].contactCount = e.seen[1].contactCount = used;
    for (int k = 0; k < used; ++k) {
        const btManifoldPoint& p = m.getContactPoint(k);
        const glm::vec3 point = toGlm(0.5f * (p.getPositionWorldOnA() + p.getPositionWorldOnB()));
        const glm::vec3 normal = toGlm(p.m_normalWorldOnB);  // towards a
        e.seen[0].contacts[size_t(k)] = {point, normal, p.getDistance(), refA, refB};
        e.seen[1].contacts[size_t(k)] = {point, -normal, p.getDistance(), refB, refA};
    }
}

}  // namespace

bool PhysicsWorld::Impl::unheard(Collider& c, int kind) {
    Collider::Impl& ci = *c.impl();
    const auto on = receiversOf(c);
    const size_t count = on[0]->components().size() + (on[1] ? on[1]->components().size() : 0);
    if (ci.unheardEpoch != quietEpoch || ci.unheardCount != count || ci.unheardOn[0] != on[0] ||
        ci.unheardOn[1] != on[1]) {
        uint8_t bits = 0;
        for (size_t k = 0; k < KindQuiet.size(); ++k) {
            bool all = true;
            for (const GameObject* go : on)
                if (go)
                    for (const auto& comp : go->components()) all = all && comp->quiet(KindQuiet[k]);
            bits |= uint8_t(all ? 1u << k : 0u);
        }
        ci.unheard = bits;
        ci.unheardEpoch = quietEpoch;
        ci.unheardCount = count;
        ci.unheardOn[0] = on[0];
        ci.unheardOn[1] = on[1];
    }
    return ci.unheard >> kind & 1u;
}

void PhysicsWorld::Impl::rememberUnheard(EventRecord& e) {
    const auto ra = receiversOf(*e.a), rb = receiversOf(*e.b);
    e.heard[0] = ra[0];
    e.heard[1] = ra[1];
    e.heard[2] = rb[0];
    e.heard[3] = rb[1];
    e.unheardAtRest = true;
    e.unheardEpoch = quietEpoch;
    e.unheardCount = componentCount(e.heard);
}

bool PhysicsWorld::Impl::unheard(const EventRecord& e) {
    const int kind = eventKind(e.trigger, e.begin, e.atRest);
    return unheard(*e.a, kind) && unheard(*e.b, kind);
}

void PhysicsWorld::Impl::collectEvents() {
    events.clear();
    keys.clear();
    const int n = dispatcher->getNumManifolds();
    // Unless some manifold is new or changed, or one went, the set of pairs stays as it was.
    bool changed = size_t(n) != memos.size();
    memos.resize(size_t(n), ManifoldMemo{nullptr, false});
    if (records.size() < size_t(n)) records.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        ManifoldMemo& memo = memos[size_t(i)];
        EventRecord& e = records[size_t(i)];
        // Bullet leaves the manifold of two objects at rest as it was: so is what it reported.
        if (memo.manifold == m && !m->getBody0()->isActive() && !m->getBody1()->isActive()) {
            if (!memo.event) continue;
            keys.push_back(e.key);
            e.begin = false;
            e.atRest = e.rested;
            e.rested = true;
            if (e.unheardAtRest && e.unheardEpoch == quietEpoch && e.unheardCount == componentCount(e.heard))
                continue;
            if (unheard(e)) {
                if (e.atRest) rememberUnheard(e);
                continue;
            }
            e.unheardAtRest = false;
            if (!e.copied) copyContacts(e, *m);
            events.push_back(i);
            continue;
        }
        // The same manifold made an event last step: its pair goes on if it is still the same one.
        const bool wasEvent = memo.manifold == m && memo.event;
        memo = {m, false};
        changed = true;
        const int count = m->getNumContacts();
        if (count == 0) continue;
        const ObjectTag* t0 = tagOf(m->getBody0());
        const ObjectTag* t1 = tagOf(m->getBody1());
        if (!t0 || !t1) continue;
        const btManifoldPoint& first = m->getContactPoint(0);
        Collider::Impl* c0 = colliderOf(*t0, first.m_index0);
        Collider::Impl* c1 = colliderOf(*t1, first.m_index1);
        if (!c0 || !c1 || c0 == c1) continue;
        const bool trigger = !m->getBody0()->hasContactResponse() || !m->getBody1()->hasContactResponse();
        const uint64_t key = pairKey(c0->id, c1->id, trigger);
        if (trigger) {
            // Near misses within Bullet's contact margin are not overlaps.
            bool overlapping = false;
            for (int k = 0; k < count; ++k) overlapping |= m->getContactPoint(k).getDistance() < 0.0f;
            if (!overlapping) continue;
        }
        e.begin =
            !(wasEvent && e.key == key) && !std::binary_search(previousKeys.begin(), previousKeys.end(), key);
        e.key = key;
        e.a = &c0->owner;
        e.b = &c1->owner;
        e.trigger = trigger;
        e.rested = e.atRest = false;
        e.copied = false;
        e.unheardAtRest = false;
        memo.event = true;
        keys.push_back(key);
        if (unheard(e)) continue;
        copyContacts(e, *m);
        events.push_back(i);
    }
    if (!changed) return;
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    previousKeys.swap(keys);
}

namespace {

// Calls f on every component of the collider's object and, when its body sits on an ancestor, of the
// body's object; stops as soon as either side of the pair is gone. A component left quiet by the call
// moves the quiet epoch on, so that what is known to be unheard is worked out again.
template <class Alive, class F>
void forReceivers(Collider& self, uint8_t callback, uint32_t& quietEpoch, Alive&& alive, F&& f) {
    for (GameObject* go : receiversOf(self)) {
        if (!go) continue;
        const auto& comps = go->components();
        const size_t count = comps.size();  // components added by a callback wait for the next step
        for (size_t i = 0; i < count && i < comps.size(); ++i) {
            if (comps[i]->quiet(callback)) continue;
            if (!alive()) return;
            f(*comps[i]);
            if (comps[i]->quiet(callback)) ++quietEpoch;
        }
    }
}

}  // namespace

void PhysicsWorld::Impl::dispatchEvents() {
    for (const int index : events) {
        EventRecord& e = records[size_t(index)];
        auto alive = [&] { return usable(e.a->gameObject()) && usable(e.b->gameObject()); };
        const uint8_t quiet = KindQuiet[size_t(eventKind(e.trigger, e.begin, e.atRest))];
        for (int side = 0; side < 2; ++side) {
            if (!alive()) break;
            Collider& self = side == 0 ? *e.a : *e.b;
            Collider& other = side == 0 ? *e.b : *e.a;
            if (e.trigger) {
                if (e.begin)
                    forReceivers(self, quiet, quietEpoch, alive,
                                 [&](Component& c) { c.onTriggerBegin(other); });
                else
                    forReceivers(self, quiet, quietEpoch, alive,
                                 [&](Component& c) { c.onTriggerPersist(other); });
                continue;
            }
            const Collision& col = e.seen[side];
            if (e.begin)
                forReceivers(self, quiet, quietEpoch, alive, [&](Component& c) { c.onContactBegin(col); });
            else
                forReceivers(self, quiet, quietEpoch, alive, [&](Component& c) { c.onContactPersist(col); });
        }
    }
    for (const Ref<RigidBody>& r : fellOut) {
        RigidBody* rb = r.get();
        if (!rb || rb->gameObject().destroying() || !fellOutListener) continue;
        auto listener = fellOutListener;  // the listener may replace itself
        listener(*rb);
    }
    fellOut.clear();
}

// ---- the public face ----

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {
    if (hasContext()) impl_->adopt(context().objects());
}

PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::step(float dt) {
    impl_->step(dt);
}

void PhysicsWorld::setGravity(const glm::vec3& g) {
    if (!isFinite(g)) {
        log::error("physics: refused non-finite gravity");
        return;
    }
    impl_->gravity = g;
    impl_->world->setGravity(toBt(g));
    for (RigidBody::Impl* b : impl_->bodies) impl_->applyGravity(*b);
}

glm::vec3 PhysicsWorld::gravity() const {
    return impl_->gravity;
}

void PhysicsWorld::setLayerCollision(int a, int b, bool collide) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        log::error("physics: layers {} and {} are outside 0..31", a, b);
        return;
    }
    auto& masks = impl_->layerMasks;
    const uint32_t oldA = masks[size_t(a)], oldB = masks[size_t(b)];
    if (collide) {
        masks[size_t(a)] |= 1u << b;
        masks[size_t(b)] |= 1u << a;
    } else {
        masks[size_t(a)] &= ~(1u << b);
        masks[size_t(b)] &= ~(1u << a);
    }
    // Pairs are filtered when they form; objects rejoin the broadphase at the next step.
    if (masks[size_t(a)] != oldA || masks[size_t(b)] != oldB) ++impl_->filterVersion;
}

bool PhysicsWorld::layersCollide(int a, int b) const {
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return impl_->layerMasks[size_t(a)] >> b & 1u;
}

void PhysicsWorld::setMaxDepenetrationSpeed(float speed) {
    if (std::isnan(speed)) {
        log::error("physics: refused a NaN depenetration speed");
        return;
    }
    impl_->maxDepenetrationSpeed = std::isinf(speed) ? 0.0f : speed;
}

void PhysicsWorld::setFellOutListener(float y, std::function<void(RigidBody&)> listener) {
    impl_->fellOutY = std::isnan(y) ? -1e30f : y;
    impl_->fellOutListener = std::move(listener);
}

PhysicsWorld::Hold::Hold(PhysicsWorld& world) : world_(world) {
    ++world_.impl().holding;
}

PhysicsWorld::Hold::~Hold() {
    Impl& w = world_.impl();
    if (--w.holding == 0) w.roomForHeld();
}

void PhysicsWorld::join(GameObject& object) {
    impl_->join(object);
}

void PhysicsWorld::refresh(GameObject& object) {
    Impl& w = *impl_;
    if (w.stepping) return;  // the step has taken its objects up already
    // In the step's order: colliders first, they mark the bodies whose shapes changed.
    w.refreshColliders.clear();
    object.getAllInChildren(w.refreshColliders);
    for (Collider* c : w.refreshColliders)
        if (c->impl() && c->impl()->world == &w) w.syncCollider(*c->impl());
    w.refreshBodies.clear();
    object.getAllInChildren(w.refreshBodies);
    for (RigidBody* b : w.refreshBodies)
        if (b->impl() && b->impl()->world == &w) w.syncBody(*b->impl());
}

int PhysicsWorld::objectCount() const {
    return impl_->world->objectCount();
}

}  // namespace engine
