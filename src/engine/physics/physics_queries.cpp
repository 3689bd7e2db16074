// Sphere overlaps and rays against the physics world, written into caller buffers without allocating.
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <algorithm>
#include <cmath>

#include "engine/log/log.hpp"
#include "engine/physics/world_impl.hpp"

namespace engine {
namespace {

constexpr float MaxRayDistance = 1e5f;  // Bullet needs a finite end point

bool inMask(const ObjectTag& t, uint32_t mask) {
    // Layer 2 against the default ray mask shifts its cleared bit down and gives 0, so the object
    // is skipped. The & 31 keeps the shift within the mask's width.
    return (mask >> (t.layer & 31)) & 1u;
}

// Tests the broadphase candidates against the sphere exactly: closed forms for boxes and spheres,
// GJK distance for other convex shapes (Bullet's contact test would run EPA on every deep overlap).
struct OverlapTester : btBroadphaseAabbCallback {
    OverlapTester(const btVector3& c, float r, const btConvexShape& p, Collider** o, int cap, uint32_t m,
                  uint32_t s)
        : center(c), radius(r), point(p), out(o), capacity(cap), mask(m), stamp(s) {}

    bool process(const btBroadphaseProxy* proxy) override {
        // Once the buffer is full the remaining candidates are passed over, so the caller gets the
        // first ones found, not the nearest.
        if (count >= capacity) return false;
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const ObjectTag* t = tagOf(o);
        if (!t || t->parked || !inMask(*t, mask)) return true;
        if (t->collider) {
            test(*t->collider, o->getWorldTransform());
        } else if (const RigidBody::Impl* b = t->body) {
            // A body whose shape is not its compound carries its first child's shape directly, so
            // the body's transform is also the collider's.
            if (o->getCollisionShape() != b->compound.get()) {
                if (!b->children.empty()) test(*b->children[0], o->getWorldTransform());
            } else {
                // Compound child i is taken to be children[i]; the smaller count keeps the loop
                // inside both lists should they differ.
                const int n = std::min(b->compound->getNumChildShapes(), int(b->children.size()));
                for (int i = 0; i < n; ++i)
                    test(*b->children[size_t(i)], o->getWorldTransform() * b->compound->getChildTransform(i));
            }
        }
        return true;
    }

    void test(Collider::Impl& c, const btTransform& t) {
        // The cheap tests come before the geometry. Comparing stamps spares clearing a mark on
        // every collider between queries.
        if (count >= capacity || c.queryStamp == stamp || !touches(*c.shape, t)) return;
        c.queryStamp = stamp;  // a collider is listed once
        out[count++] = &c.owner;
    }

    bool touches(const btCollisionShape& shape, const btTransform& t) const {
        switch (shape.getShapeType()) {
            case BOX_SHAPE_PROXYTYPE: {
                const btVector3 h = static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin();
                const btVector3 local = t.invXform(center);
                // Clamping the centre to the box gives its nearest point. With half extents of 1
                // and a local centre of (3, 0, 0) that is (1, 0, 0), 2 away, so a radius of 2 just
                // touches (4 <= 4). A centre inside the box is its own nearest point, at distance
                // 0.
                btVector3 nearest = local;
                nearest.setMax(-h);
                nearest.setMin(h);
                return (local - nearest).length2() <= radius * radius;
            }
            case SPHERE_SHAPE_PROXYTYPE: {
                const btScalar reach = static_cast<const btSphereShape&>(shape).getRadius() + radius;
                return (t.getOrigin() - center).length2() <= reach * reach;
            }
            default: {
                if (!shape.isConvex()) return false;
                const auto& convex = static_cast<const btConvexShape&>(shape);
                btGjkEpaSolver2::sResults r;
                const btTransform at(btQuaternion::getIdentity(), center);
                // Distance() measures between the shapes without their margins and returns false
                // when these already overlap. It also returns false when GJK fails to converge,
                // which therefore counts as touching.
                if (!btGjkEpaSolver2::Distance(&convex, t, &point, at, center - t.getOrigin(), r))
                    return true;
                // The margins left out of the measurement are added back here; the probe's core is
                // a point, so its whole radius counts. With a margin of 0.04 and a radius of 0.5,
                // a gap of up to 0.54 touches.
                return r.distance <= convex.getMargin() + radius;
            }
        }
    }

    btVector3 center;
    btScalar radius;
    const btConvexShape& point;  // the probe sphere, whose core is its centre
    Collider** out;
    int capacity;
    uint32_t mask;
    uint32_t stamp;
    int count = 0;
};

// Serves both ray queries. With nearest set, each accepted hit shortens the ray and replaces
// out[0]; otherwise the ray keeps its full length and hits are appended until the buffer is full.
struct RayCallback : btCollisionWorld::RayResultCallback {
    RayCallback(const btVector3& f, const btVector3& t, float len, RaycastHit* o, int cap, uint32_t m,
                bool near)
        : from(f), to(t), length(len), out(o), capacity(cap), mask(m), nearest(near) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!nearest && count >= capacity) return false;
        const ObjectTag* t = tagOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return t && !t->parked && inMask(*t, mask);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        const ObjectTag* t = tagOf(r.m_collisionObject);
        // On a compound, Bullet passes the child's index in m_triangleIndex; a hit on a bare shape
        // may come without shape info, and -1 stands for that.
        Collider::Impl* c =
            t ? colliderOf(*t, r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1) : nullptr;
        if (!c) return m_closestHitFraction;
        btVector3 n = normalInWorldSpace
                          ? r.m_hitNormalLocal
                          : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Normalising a zero vector would divide by zero and hand the caller NaNs.
        if (n.length2() > 0.0f) n.normalize();
        const RaycastHit hit{&c->owner, toGlm(from.lerp(to, r.m_hitFraction)), toGlm(n),
                             r.m_hitFraction * length};
        if (nearest) {
            // Bullet drops hits beyond this fraction, so a later hit that gets here is nearer and
            // may overwrite the first.
            m_closestHitFraction = r.m_hitFraction;
            m_collisionObject = r.m_collisionObject;
            out[0] = hit;
            count = 1;
            return r.m_hitFraction;
        }
        // Checked again because needsCollision() is asked once per object, while one compound can
        // report several hits.
        if (count < capacity) out[count++] = hit;
        return m_closestHitFraction;  // unchanged, so every hit is reported
    }

    btVector3 from;
    btVector3 to;
    float length;
    RaycastHit* out;
    int capacity;
    uint32_t mask;
    bool nearest;
    int count = 0;
};

// Validates a ray; false when it cannot hit anything.
bool rayEnds(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, btVector3& from,
             btVector3& to, float& length) {
    const float dirLength = glm::length(direction);
    // The negated comparison also refuses a NaN length. An infinite maxDistance is allowed and is
    // cut to MaxRayDistance below.
    if (!isFinite(origin) || !std::isfinite(dirLength) || !(dirLength > 1e-12f) || std::isnan(maxDistance)) {
        log::error("physics: refused a ray with a non-finite or zero direction");
        return false;
    }
    length = std::min(maxDistance, MaxRayDistance);
    // A zero or negative distance is an ordinary miss and is not logged.
    if (!(length > 0.0f)) return false;
    from = toBt(origin);
    // The direction need not be of unit length: (0, 0, 2) with a maxDistance of 10 ends 10 units
    // along z, not 20.
    to = toBt(origin + direction / dirLength * length);
    return true;
}

}  // namespace

// Sees colliders as they were last synced, since nothing is synced here. Though const, it writes
// the world's probe sphere and the query stamps, so two overlaps on one world must not run at
// once.
int PhysicsWorld::overlapSphere(const glm::vec3& center, float radius, Collider** out, int capacity,
                                uint32_t layerMask) const {
    if (!out || capacity <= 0) return 0;
    if (!isFinite(center) || !std::isfinite(radius) || !(radius > 0.0f)) {
        // A zero, negative or infinite radius finds nothing without a log line; only NaN or a bad
        // centre is reported.
        if (!isFinite(center) || std::isnan(radius))
            log::error("physics: refused a non-finite overlap sphere");
        return 0;
    }
    Impl& w = *impl_;
    w.probeSphere.setUnscaledRadius(radius);
    // When the counter wraps round to 0 it moves on to 1, so no query runs with stamp 0.
    if (++w.queryStamp == 0) ++w.queryStamp;
    const btVector3 c = toBt(center);
    const btVector3 reach(radius, radius, radius);
    OverlapTester tester(c, radius, w.probeSphere, out, capacity, layerMask, w.queryStamp);
    // The box only gathers candidates: for radius 1 a small object at (0.9, 0.9, 0.9) lies inside
    // it but about 1.56 from the centre, and the tester rejects it.
    w.broadphase->aabbTest(c - reach, c + reach, tester);
    return tester.count;
}

// Hits come in the order Bullet finds them, not by distance, so a caller that needs the nearest
// first must sort them, and a full buffer may lack the nearest.
int PhysicsWorld::raycastAll(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                             RaycastHit* out, int capacity, uint32_t layerMask) const {
    if (!out || capacity <= 0) return 0;
    btVector3 from, to;
    float length = 0.0f;
    if (!rayEnds(origin, direction, maxDistance, from, to, length)) return 0;
    RayCallback cb(from, to, length, out, capacity, layerMask, false);
    impl_->world->rayTest(from, to, cb);
    return cb.count;
}

bool PhysicsWorld::raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                           RaycastHit& hit, uint32_t layerMask) const {
    btVector3 from, to;
    float length = 0.0f;
    if (!rayEnds(origin, direction, maxDistance, from, to, length)) return false;
    // hit serves as a buffer of one and is left untouched when nothing is struck.
    RayCallback cb(from, to, length, &hit, 1, layerMask, true);
    impl_->world->rayTest(from, to, cb);
    return cb.count > 0;
}

}  // namespace engine
