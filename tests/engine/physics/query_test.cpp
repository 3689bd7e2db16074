// Sphere overlaps and rays: what they find, buffer capacity, layer masks, triggers and shape details.
#include <set>
#include <utility>

#include "physics_fixture.hpp"

namespace {

using namespace engine;
using physics_test::PhysicsTest;

// Duplicates collapse in the set, so callers compare n as well to notice a collider that was
// reported twice.
std::set<std::string> names(Collider** found, int n) {
    std::set<std::string> out;
    for (int i = 0; i < n; ++i) out.insert(found[i]->gameObject().name);
    return out;
}

TEST_F(PhysicsTest, OverlapSphereFindsTheCollidersItTouches) {
    // The sphere covers x 0.4 to 3.6. The near box ends at 0.5 and the edge box starts at 3.5, so
    // each is touched by only 0.1, while the far one starts at 9.5.
    wall("near", {0, 0, 0}, glm::vec3(1));
    // Kinematic, so it stays in place during the frames. Static, kinematic and trigger colliders
    // must all be found.
    box("middle", {2, 0, 0}).get<RigidBody>()->isKinematic = true;
    wall("edge", {4, 0, 0}, glm::vec3(1)).get<BoxCollider>()->isTrigger = true;
    wall("far", {10, 0, 0}, glm::vec3(1));
    GameObject& masked = wall("masked", {2, 1, 0}, glm::vec3(1));
    masked.layer = 5;
    frames(2);

    Collider* found[8] = {};
    const int n = world().overlapSphere({2, 0, 0}, 1.6f, found, 8);
    EXPECT_EQ(names(found, n), (std::set<std::string>{"near", "middle", "edge", "masked"}));
    EXPECT_EQ(n, 4) << "each collider once";

    // Clearing bit 5 drops the collider on layer 5 and leaves the other three.
    const int m = world().overlapSphere({2, 0, 0}, 1.6f, found, 8, AllLayers & ~(1u << 5));
    EXPECT_EQ(names(found, m), (std::set<std::string>{"near", "middle", "edge"}));
    EXPECT_EQ(world().overlapSphere({20, 0, 0}, 1.0f, found, 8), 0);
}

TEST_F(PhysicsTest, OverlapSphereStopsAtTheBufferCapacity) {
    for (int i = 0; i < 6; ++i) wall("w" + std::to_string(i), {float(i) * 0.3f, 0, 0}, glm::vec3(1));
    frames(1);
    // One slot more than the capacity passed below; the spare one shows a write past the end.
    Collider* found[4] = {nullptr, nullptr, nullptr, nullptr};
    const int n = world().overlapSphere({1, 0, 0}, 3.0f, found, 3);
    EXPECT_EQ(n, 3);
    // Three different names prove that the limited space is not spent on the same collider twice.
    EXPECT_EQ(names(found, n).size(), 3u);
    EXPECT_EQ(found[3], nullptr) << "nothing written past the capacity";
    // A capacity of zero is allowed and finds nothing, even with six boxes in reach.
    EXPECT_EQ(world().overlapSphere({1, 0, 0}, 3.0f, found, 0), 0);
}

TEST_F(PhysicsTest, RaycastAllReportsBothBoxesAndHonoursTheLayerMask) {
    wall("first", {3, 0, 0}, glm::vec3(1));
    GameObject& second = box("second", {6, 0, 0});
    second.get<RigidBody>()->isKinematic = true;
    second.layer = 7;
    frames(1);

    RaycastHit hits[3];
    // The direction has length 2 on purpose. Distances must still come out in world units: 2.5 to
    // the first face, not 1.25.
    const int n = world().raycastAll({0, 0, 0}, {2, 0, 0}, 100.0f, hits, 3);
    ASSERT_EQ(n, 2);
    if (hits[1].distance < hits[0].distance) std::swap(hits[0], hits[1]);  // the report order is Bullet's
    EXPECT_EQ(hits[0].collider->gameObject().name, "first");
    EXPECT_NEAR(hits[0].distance, 2.5f, 1e-3f);
    EXPECT_NEAR(hits[0].point.x, 2.5f, 1e-3f);
    EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-3f);
    EXPECT_EQ(hits[1].collider->gameObject().name, "second");
    EXPECT_NEAR(hits[1].distance, 5.5f, 1e-3f);

    // Room for one hit gives one hit; which of the two boxes it is stays open, so the name is not
    // checked.
    EXPECT_EQ(world().raycastAll({0, 0, 0}, {1, 0, 0}, 100.0f, hits, 1), 1);
    EXPECT_EQ(world().raycastAll({0, 0, 0}, {1, 0, 0}, 100.0f, hits, 3, ~(1u << 7)), 1);
    EXPECT_EQ(hits[0].collider->gameObject().name, "first");
    // A reach of 4 passes the first face at 2.5 but ends before the second at 5.5.
    EXPECT_EQ(world().raycastAll({0, 0, 0}, {1, 0, 0}, 4.0f, hits, 3), 1) << "the second box is out of reach";
}

TEST_F(PhysicsTest, RaycastFindsTheNearestHitAndSkipsTheIgnoreRaycastLayer) {
    // The farther box is created first, so an answer by creation order would be wrong.
    wall("far", {8, 0, 0}, glm::vec3(1));
    wall("near", {4, 0, 0}, glm::vec3(1));
    GameObject& ignored = wall("ignored", {2, 0, 0}, glm::vec3(1));
    ignored.layer = IgnoreRaycastLayer;
    frames(1);
    RaycastHit hit;
    // Without a mask argument the ray skips IgnoreRaycastLayer, though that box is the closest,
    // with its face at 1.5.
    ASSERT_TRUE(world().raycast({0, 0, 0}, {1, 0, 0}, 50.0f, hit));
    EXPECT_EQ(hit.collider->gameObject().name, "near");
    EXPECT_NEAR(hit.distance, 3.5f, 1e-3f);
    // An explicit AllLayers includes the ignored layer again, so the closest box now wins.
    ASSERT_TRUE(world().raycast({0, 0, 0}, {1, 0, 0}, 50.0f, hit, AllLayers));
    EXPECT_EQ(hit.collider->gameObject().name, "ignored");
    EXPECT_FALSE(world().raycast({0, 0, 0}, {-1, 0, 0}, 50.0f, hit));
    // A direction of zero length is a miss, not an error.
    EXPECT_FALSE(world().raycast({0, 0, 0}, {0, 0, 0}, 50.0f, hit));
}

TEST_F(PhysicsTest, QueriesNameEachColliderOfACompoundBody) {
    GameObject& root = object("pair", {0, 0, 0});
    GameObject& left = object("left", {-1, 0, 0}, &root);
    GameObject& right = object("right", {1, 0, 0}, &root);
    left.add<BoxCollider>();
    right.add<SphereCollider>();
    // One body on the parent carries both child shapes. The queries must still name the child's
    // collider that was hit, not the body or its first shape.
    root.add<RigidBody>().isKinematic = true;
    frames(1);
    RaycastHit hits[4];
    const int n = world().raycastAll({-5, 0, 0}, {1, 0, 0}, 10.0f, hits, 4);
    ASSERT_EQ(n, 2);
    // Compared as a set because the hits come in no fixed order.
    std::set<Collider*> got{hits[0].collider, hits[1].collider};
    EXPECT_EQ(got, (std::set<Collider*>{left.get<BoxCollider>(), right.get<SphereCollider>()}));

    Collider* found[4];
    ASSERT_EQ(world().overlapSphere({1, 0, 0}, 0.2f, found, 4), 1);
    EXPECT_EQ(found[0], right.get<SphereCollider>());
}

TEST_F(PhysicsTest, WedgeSlopesUpTowardsPlusZ) {
    GameObject& ramp = object("ramp", {0, 0, 0});
    // The height of 1 is spread over a length of 4, from y -0.5 at z -2 to 0.5 at z 2, so the
    // surface is at y = z / 4. At z 1 the ray should hit at 0.25.
    ramp.add<WedgeCollider>().size = {2, 1, 4};
    frames(1);
    RaycastHit hit;
    for (float z : {-1.0f, 0.0f, 1.0f}) {
        ASSERT_TRUE(world().raycast({0, 5, z}, {0, -1, 0}, 10.0f, hit));
        EXPECT_NEAR(hit.point.y, z / 4.0f, 0.05f) << "at z " << z;
    }
}

TEST_F(PhysicsTest, QueriesSeeScaledAndMovedScenery) {
    GameObject& w = wall("w", {0, 0, 0}, glm::vec3(1));
    // A width of 1 scaled by 4 reaches from x -2 to 2, so the ray meets it at -2.
    w.transform().localScale = {4, 1, 1};
    frames(1);
    RaycastHit hit;
    ASSERT_TRUE(world().raycast({-5, 0, 0}, {1, 0, 0}, 10.0f, hit));
    EXPECT_NEAR(hit.point.x, -2.0f, 1e-3f);
    // The wall has no body, so this checks that moved scenery is picked up by the next step too.
    w.transform().localPosition = {0, 3, 0};
    frames(1);
    EXPECT_FALSE(world().raycast({-5, 0, 0}, {1, 0, 0}, 10.0f, hit));
    EXPECT_TRUE(world().raycast({-5, 3, 0}, {1, 0, 0}, 10.0f, hit));
}

TEST_F(PhysicsTest, AnObjectHiddenAndRefreshedLeavesTheQueriesAtOnceAndComesBackWithTheNextStep) {
    // One object has a body and the other is only a trigger, so refresh is tried on both kinds.
    GameObject& body = box("body", {3, 0, 0});
    body.get<RigidBody>()->isKinematic = true;
    GameObject& trigger = wall("trigger", {6, 0, 0}, glm::vec3(1));
    trigger.get<BoxCollider>()->isTrigger = true;
    frames(1);
    Collider* found[4] = {};
    RaycastHit hit;
    ASSERT_TRUE(world().raycast({0, 0, 0}, {1, 0, 0}, 10.0f, hit));
    ASSERT_EQ(world().overlapSphere({6, 0, 0}, 0.5f, found, 4), 1);

    body.setActive(false);
    trigger.setActive(false);
    // Refresh takes the hidden object out right away; no frame runs before the queries below.
    world().refresh(body);
    world().refresh(trigger);
    EXPECT_FALSE(world().raycast({0, 0, 0}, {1, 0, 0}, 10.0f, hit)) << "before any step";
    EXPECT_EQ(world().overlapSphere({6, 0, 0}, 0.5f, found, 4), 0);

    body.setActive(true);
    trigger.setActive(true);
    // There is no refresh on the way back: the step itself must put both objects in again.
    frames(1);
    ASSERT_TRUE(world().raycast({0, 0, 0}, {1, 0, 0}, 10.0f, hit));
    EXPECT_EQ(hit.collider->gameObject().name, "body");
    EXPECT_EQ(world().overlapSphere({6, 0, 0}, 0.5f, found, 4), 1);
}

}  // namespace
