// Layers: pairs that must not touch pass through each other, and layer changes at run time take effect.
#include "physics_fixture.hpp"

namespace {

using namespace engine;
using physics_test::PhysicsTest;

// Both numbers lie inside the valid range, whose ends the first test probes with -1 and 32. Each
// test gets a new world, so a pair switched off in one test is on again in the next.
constexpr int FieldLayer = 8;
constexpr int GhostLayer = 9;

TEST_F(PhysicsTest, LayerCollisionIsSymmetricAndOnByDefault) {
    EXPECT_TRUE(world().layersCollide(3, 4));
    world().setLayerCollision(3, 4, false);
    EXPECT_FALSE(world().layersCollide(3, 4));
    EXPECT_FALSE(world().layersCollide(4, 3));
    // Switching off a pair of different layers leaves each layer's contact with itself alone. The
    // ghost shelf below relies on that.
    EXPECT_TRUE(world().layersCollide(3, 3));
    // Switched back on with the arguments swapped, so both orders must reach the same entry.
    world().setLayerCollision(4, 3, true);
    EXPECT_TRUE(world().layersCollide(3, 4));
    // Numbers just outside 0 to 31 answer false instead of reading past the matrix.
    EXPECT_FALSE(world().layersCollide(-1, 3));
    EXPECT_FALSE(world().layersCollide(3, 32));
}

TEST_F(PhysicsTest, LayersThatMustNotTouchPassThroughEachOther) {
    world().setLayerCollision(FieldLayer, GhostLayer, false);
    floor().layer = FieldLayer;
    GameObject& ghost = box("ghost", {0, 1, 0});
    ghost.layer = GhostLayer;
    GameObject& solid = box("solid", {3, 1, 0});
    // The shelf's top is at -5 + 0.5 = -4.5, so a unit cube rests with its centre at -4.0.
    wall("ghostShelf", {0, -5, 0}, {4, 1, 4}).layer = GhostLayer;
    frames(100);
    EXPECT_NEAR(ghost.transform().position().y, -4.0f, 0.05f)
        << "through the floor, onto its own layer's shelf";
    EXPECT_NEAR(solid.transform().position().y, 0.5f, 0.03f);
}

TEST_F(PhysicsTest, LayerChangeAtRunTimeTakesEffect) {
    world().setLayerCollision(FieldLayer, GhostLayer, false);
    floor().layer = FieldLayer;
    GameObject& b = box("cube", {0, 0.5f, 0});
    frames(150);
    ASSERT_TRUE(body(b).sleeping());
    ASSERT_NEAR(b.transform().position().y, 0.5f, 0.03f);

    // The box is asleep here, so the layer change must also wake it.
    b.layer = GhostLayer;  // launched cubes move to another layer
    frames(30);
    EXPECT_LT(b.transform().position().y, -0.5f);

    b.layer = FieldLayer;  // and back: dropped again, it lands
    b.transform().localPosition = {0, 3, 0};
    frames(60);
    EXPECT_NEAR(b.transform().position().y, 0.5f, 0.05f);
}

TEST_F(PhysicsTest, ChangingTheLayerMatrixAtRunTimeTakesEffect) {
    floor().layer = FieldLayer;
    GameObject& b = box("cube", {0, 0.5f, 0});
    b.layer = GhostLayer;
    frames(150);
    ASSERT_NEAR(b.transform().position().y, 0.5f, 0.03f);
    // Neither object changes here, only the matrix, so comparing the objects' own fields would not
    // reveal it.
    world().setLayerCollision(FieldLayer, GhostLayer, false);
    frames(30);
    EXPECT_LT(b.transform().position().y, -0.5f);
}

}  // namespace
