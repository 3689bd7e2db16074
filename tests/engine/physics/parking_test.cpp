// A body whose object is hidden keeps its place in Bullet's broadphase, parked, so that coming back
// allocates nothing: parked, it must take part in nothing at all, and it must come back as a new body
// would.
#include <algorithm>
#include <string>
#include <vector>

#include "physics_fixture.hpp"

namespace {

using namespace engine;
using physics_test::PhysicsTest;

// Names every collider its object hears of, in any callback.
class Witness : public Component {
public:
    std::vector<std::string> heard;
    void onContactBegin(const Collision& c) override { note(c.collider.get()); }
    void onContactPersist(const Collision& c) override { note(c.collider.get()); }
    void onTriggerBegin(Collider& other) override { note(&other); }
    void onTriggerPersist(Collider& other) override { note(&other); }
    bool heardOf(const std::string& name) const {
        return std::find(heard.begin(), heard.end(), name) != heard.end();
    }

private:
    void note(Collider* c) { heard.push_back(c ? c->gameObject().name : "?"); }
};

TEST_F(PhysicsTest, AParkedBodyTakesPartInNothing) {
    GameObject& ground = floor();
    GameObject& parked = box("parked", {0, 0.5f, 0});
    GameObject& above = box("above", {0, 1.25f, 0}, glm::vec3(0.5f));
    GameObject& zone = wall("zone", {0, 0.5f, 0}, {3, 3, 3});
    zone.get<BoxCollider>()->isTrigger = true;
    // Floats through the parked box's place, clear of the floor and of the box that falls from it.
    GameObject& mover = box("mover", {-6, 0.8f, 0}, glm::vec3(0.5f));
    body(mover).useGravity = false;
    Witness& onGround = ground.add<Witness>();
    Witness& onAbove = above.add<Witness>();
    Witness& onZone = zone.add<Witness>();
    Witness& onMover = mover.add<Witness>();
    Witness& onParked = parked.add<Witness>();
    int fellOut = 0;
    world().setFellOutListener(0.0f, [&](RigidBody& rb) { fellOut += &rb == &body(parked); });
    frames(150);
    ASSERT_TRUE(body(parked).sleeping());
    ASSERT_TRUE(body(above).sleeping());
    ASSERT_TRUE(onParked.heardOf("floor") && onParked.heardOf("zone") && onAbove.heardOf("parked"));
    const int objects = world().objectCount();

    parked.setActive(false);
    world().refresh(parked);
    const glm::vec3 where = parked.transform().position();
    Collider* found[8] = {};
    RaycastHit hits[8];
    const int overlaps = world().overlapSphere(where, 0.3f, found, 8);
    const int rayHits = world().raycastAll({0, 5, 0}, {0, -1, 0}, 10.0f, hits, 8);
    // Whatever it is told while hidden moves it nowhere, and it is hidden below the fell-out line.
    body(parked).setVelocity({0, 0, 8});
    body(parked).addImpulse({0, 5, 0});
    const glm::vec3 hiddenAt{where.x, -3.0f, where.z};
    parked.transform().setPosition(hiddenAt);
    body(mover).setVelocity({8, 0, 0});
    for (Witness* w : {&onGround, &onAbove, &onZone, &onMover, &onParked}) w->heard.clear();
    frames(60);

    bool overlapFound = false, rayHit = false;
    for (int i = 0; i < overlaps; ++i) overlapFound |= found[i]->gameObject().name == "parked";
    for (int i = 0; i < rayHits; ++i) rayHit |= hits[i].collider->gameObject().name == "parked";
    struct MustNot {
        const char* what;
        bool did;
    };
    const MustNot cases[] = {
        {"be found by an overlap", overlapFound},
        {"be hit by a ray", rayHit},
        {"hold up the box that rested on it", above.transform().position().y > 0.3f},
        {"stop a body that passes through its place", mover.transform().position().x < 1.0f},
        {"be simulated, or have its pose written back", parked.transform().position() != hiddenAt},
        {"raise contacts with the floor", onGround.heardOf("parked")},
        {"raise contacts with what touched it", onAbove.heardOf("parked") || onMover.heardOf("parked")},
        {"raise trigger events in a zone", onZone.heardOf("parked")},
        {"hear anything itself", !onParked.heard.empty()},
        {"be reported as fallen out", fellOut > 0},
        {"count as an object of the world", world().objectCount() != objects - 1},
    };
    for (const MustNot& c : cases) EXPECT_FALSE(c.did) << "a parked body must not " << c.what;
    EXPECT_TRUE(onZone.heardOf("above") && onZone.heardOf("mover")) << "the zone still hears the others";
}

// Shown again, wherever it is put, a parked body starts as a new one would: at rest, on its current
// layer and kind, paired anew (its contacts begin again) and seen by queries.
TEST_F(PhysicsTest, AParkedBodyComesBackAsANewOne) {
    struct Case {
        const char* what;
        bool kinematic;
        int layer;          // layer 5 does not touch layer 0, the floor's and the dropped box's
        bool fallsThrough;  // the floor does not hold it
        float droppedY;     // where a box dropped onto it comes to rest
        // Hidden and shown through a parent, and parked by the step rather than by a refresh: the step
        // then passes it by until the parent is shown.
        bool viaParent = false;
    };
    const Case cases[] = {
        {"dynamic", false, 0, false, 1.5f},
        {"kinematic", true, 0, false, 1.5f},
        {"dynamic on a layer that passes the floor", false, 5, true, 0.5f},
        {"dynamic, hidden and shown through its parent", false, 0, false, 1.5f, true},
    };
    world().setLayerCollision(0, 5, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject& ground = floor();
        GameObject& b = box("kept", {0, 3, 0});
        GameObject& holder = object("holder", {0, 0, 0});
        if (c.viaParent) b.setParent(&holder);
        GameObject& shown = c.viaParent ? holder : b;
        Witness& onKept = b.add<Witness>();
        frames(5);
        body(b).setVelocity({6, 0, 2});
        body(b).setAngularVelocity({0, 9, 0});
        frames(2);

        shown.setActive(false);
        if (!c.viaParent) world().refresh(b);
        frames(3);
        body(b).setVelocity({3, 0, 3});  // told while hidden: gone too
        b.transform().setPosition({-4, 0.5f, 4});
        b.transform().setRotation(glm::quat(1, 0, 0, 0));
        body(b).isKinematic = c.kinematic;
        b.layer = c.layer;
        onKept.heard.clear();
        shown.setActive(true);
        frames(1);

        // What one step on the floor gives it, and nothing of the speed it had before it was hidden.
        const glm::vec3 v = body(b).velocity();
        EXPECT_NEAR(v.x, 0.0f, 1e-3f);
        EXPECT_NEAR(v.z, 0.0f, 1e-3f);
        EXPECT_NEAR(glm::length(body(b).angularVelocity()), 0.0f, 1e-3f);
        RaycastHit hit;
        ASSERT_TRUE(world().raycast({-4, 5, 4}, {0, -1, 0}, 10.0f, hit));
        EXPECT_EQ(hit.collider->gameObject().name, "kept");
        GameObject& dropped = box("dropped", {-4, 2.5f, 4});
        frames(60);
        EXPECT_NEAR(dropped.transform().position().y, c.droppedY, 0.05f);
        if (c.fallsThrough) {
            EXPECT_LT(b.transform().position().y, 0.0f);
            EXPECT_TRUE(onKept.heard.empty());
        } else {
            EXPECT_NEAR(b.transform().position().y, 0.5f, 0.03f);
            EXPECT_NEAR(b.transform().position().x, -4.0f, 1e-3f) << "it stays where it was put";
            EXPECT_TRUE(onKept.heardOf("dropped"));
            EXPECT_EQ(onKept.heardOf("floor"), !c.kinematic) << "kinematic bodies do not touch scenery";
        }
        destroy(ground);
        destroy(holder);
        destroy(b);
        destroy(dropped);
        frames(1);
    }
}

}  // namespace
