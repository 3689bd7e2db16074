// Rigid bodies through the real frame loop: falling, resting, kinematic and gravity switches, bad input,
// swept collision, scale changes and falling out of the world.
#include <cmath>

#include "physics_fixture.hpp"

namespace {

using namespace engine;
using physics_test::PhysicsTest;

TEST_F(PhysicsTest, DroppedBoxLandsAndRestsOnAStaticFloor) {
    floor();
    GameObject& b = box("box", {0, 3, 0});
    // Fifty frames are one second, so the box has 1.2 seconds to land. The longer run after it
    // gives the body time to fall asleep and shows that it does not sink or creep.
    frames(60);
    EXPECT_NEAR(b.transform().position().y, 0.5f, 0.03f);
    frames(150);
    EXPECT_NEAR(b.transform().position().y, 0.5f, 0.03f);
    EXPECT_NEAR(glm::length(body(b).velocity()), 0.0f, 1e-3f);
    EXPECT_TRUE(body(b).sleeping());
}

TEST_F(PhysicsTest, BoxStackedOnAChildColliderOfABodyRestsOnIt) {
    floor();
    GameObject& base = object("base", {0, 0.5f, 0});
    GameObject& part = object("part", {0, 0, 0}, &base);
    // The body is on the parent and the shape on the child. The part is 1 high and centred on the
    // base, so its top is at y 1.0 and the upper box rests at 1.5.
    part.add<BoxCollider>().size = glm::vec3(2, 1, 2);
    base.add<RigidBody>().mass = 5.0f;
    GameObject& top = box("top", {0, 2.5f, 0});
    frames(120);
    EXPECT_NEAR(base.transform().position().y, 0.5f, 0.03f);
    EXPECT_NEAR(top.transform().position().y, 1.5f, 0.05f);
    EXPECT_EQ(part.get<BoxCollider>()->attachedBody(), base.get<RigidBody>());
}

TEST_F(PhysicsTest, CollidersJoinAndLeaveBodiesAsTheHierarchyChanges) {
    floor();
    GameObject& root = object("root", {0, 3, 0});
    root.add<RigidBody>();
    GameObject& plank = wall("plank", {5, 3, 0}, {1, 0.2f, 1});
    frames(2);
    // With no body on itself or above it, the plank is plain static scenery.
    EXPECT_EQ(plank.get<BoxCollider>()->attachedBody(), nullptr);
    EXPECT_LT(root.transform().position().y, 3.0f) << "a body without colliders still falls";

    // The root has dropped a little in the two frames, so it is put back to its starting height.
    root.transform().localPosition = {0, 3, 0};
    plank.setParent(&root, false);
    // Set after the parent changes, because the local position now counts from the root. Zero
    // centres the plank on the body, which then rests at half of 0.2, so 0.1.
    plank.transform().localPosition = {0, 0, 0};
    frames(100);
    EXPECT_EQ(plank.get<BoxCollider>()->attachedBody(), root.get<RigidBody>());
    EXPECT_NEAR(root.transform().position().y, 0.1f, 0.03f) << "the plank is now the body's shape";

    destroy(plank);  // the body loses its only collider and falls through
    frames(30);
    EXPECT_LT(root.transform().position().y, -1.0f);
}

TEST_F(PhysicsTest, KinematicBodyDoesNotFallAndFollowsItsObject) {
    GameObject& k = box("kinematic", {0, 2, 0});
    body(k).isKinematic = true;
    frames(30);
    // Exact equality: a kinematic body must not drift at all, not even by rounding.
    EXPECT_EQ(k.transform().position(), glm::vec3(0, 2, 0));

    // A dynamic box dropped on it comes to rest on top.
    GameObject& d = box("dynamic", {0, 4, 0});
    frames(80);
    // The top of the kinematic box is at 2.5, and half a cube more gives 3.0.
    EXPECT_NEAR(d.transform().position().y, 3.0f, 0.05f);

    // Moving the kinematic object moves the body in the world.
    k.transform().localPosition = {10, 2, 0};
    // One step is needed to carry the new position into the world before the ray can see it.
    frames(1);
    RaycastHit hit;
    ASSERT_TRUE(world().raycast({10, 10, 0}, {0, -1, 0}, 20.0f, hit));
    EXPECT_EQ(hit.collider, k.get<BoxCollider>());
    EXPECT_NEAR(hit.point.y, 2.5f, 0.01f);
}

TEST_F(PhysicsTest, BodyWithGravityOffFliesStraightUnderOneImpulse) {
    GameObject& b = box("flyer", {0, 5, 0});
    body(b).useGravity = false;
    body(b).mass = 2.0f;
    frames(2);
    body(b).addImpulse({4, 0, 2});  // 2 units/s along x, 1 along z
    frames(50);                     // one second
    const glm::vec3 p = b.transform().position();
    // The body covers 0.04 units in a step, so the tolerance allows for about one step more or
    // less. The height is checked much more tightly, since nothing should pull on it.
    EXPECT_NEAR(p.x, 2.0f, 0.05f);
    EXPECT_NEAR(p.y, 5.0f, 1e-4f);
    EXPECT_NEAR(p.z, 1.0f, 0.05f);
    EXPECT_NEAR(body(b).velocity().x, 2.0f, 1e-3f);

    // Switching gravity back on at run time makes it fall.
    body(b).useGravity = true;
    frames(25);
    EXPECT_LT(b.transform().position().y, 4.0f);
}

TEST_F(PhysicsTest, KinematicTurnedDynamicKeepsItsPoseAndStartsAtRest) {
    GameObject& b = box("held", {0, 3, 0});
    body(b).isKinematic = true;
    for (int i = 0; i < 10; ++i) {
        b.transform().localPosition.x += 0.2f;  // 10 units/s while held
        frames(1);
    }
    // Nobody set this speed: a kinematic body's velocity comes from how far its object moved, 0.2
    // units in a step of 0.02 seconds.
    EXPECT_NEAR(body(b).velocity().x, 10.0f, 0.01f);
    const glm::vec3 held = b.transform().position();
    body(b).isKinematic = false;
    body(b).addImpulse({0, 0, 3});  // applies after the switch, not lost to it
    // Read before any frame runs, so the switch must take effect at the call. The 10 units/s from
    // being carried are gone, and only the impulse remains.
    EXPECT_NEAR(glm::length(body(b).velocity() - glm::vec3(0, 0, 3)), 0.0f, 1e-5f) << "released at rest";
    frames(1);
    const glm::vec3 p = b.transform().position();
    // Had the carrying speed survived, x would be off by 0.2 after this single step.
    EXPECT_NEAR(p.x, held.x, 1e-4f);
    EXPECT_NEAR(body(b).velocity().z, 3.0f, 1e-3f);
    // Gravity already acts in the first step after the release.
    EXPECT_LT(body(b).velocity().y, 0.0f);
    EXPECT_FALSE(body(b).sleeping());
}

TEST_F(PhysicsTest, SleepingBodyWakesForAnImpulseAndWhenItsSupportGoes) {
    floor();
    GameObject& low = box("low", {0, 0.5f, 0});
    // Stacked on the low box, so it rests at 1.5 and depends on a body that is itself asleep.
    GameObject& high = box("high", {0, 1.5f, 0});
    frames(200);
    ASSERT_TRUE(body(low).sleeping());
    ASSERT_TRUE(body(high).sleeping());

    body(high).addImpulse({0, 6, 0});
    // The impulse must wake the body at once, not at the next step.
    EXPECT_FALSE(body(high).sleeping());
    frames(10);
    EXPECT_GT(high.transform().position().y, 2.0f);
    frames(200);
    ASSERT_TRUE(body(high).sleeping());

    // Nothing about the upper box changes when its support disappears. It must be woken all the
    // same, or it would stay hanging in the air.
    destroy(low);
    frames(40);
    EXPECT_NEAR(high.transform().position().y, 0.5f, 0.05f);
}

// A field at rest is synced by comparing its objects' own fields: every one of them, changed while all
// sleeps, must still reach Bullet.
TEST_F(PhysicsTest, ChangesToAFieldAtRestReachTheWorld) {
    // One change made while everything sleeps, and the height it should lead to. The lambdas
    // capture nothing, so they convert to plain function pointers.
    struct Case {
        const char* change;
        void (*apply)(GameObject& floor, GameObject& box);
        float boxY;  // where the box rests afterwards
    };
    // Heights follow from the floor's top plus half the box. Lowered by 2, the top is at -2 and
    // the box at -1.5. At 0.2 thick it is at -0.4, giving 0.1. With the centre moved by -1 it is
    // at -1, giving -0.5. A value of -100 means that nothing holds the box any more.
    const Case cases[] = {
        {"floor lowered", [](GameObject& f, GameObject&) { f.transform().localPosition.y -= 2.0f; }, -1.5f},
        {"floor thinner", [](GameObject& f, GameObject&) { f.get<BoxCollider>()->size.y = 0.2f; }, 0.1f},
        {"floor centre moved", [](GameObject& f, GameObject&) { f.get<BoxCollider>()->center.y = -1.0f; },
         -0.5f},
        {"floor made a trigger", [](GameObject& f, GameObject&) { f.get<BoxCollider>()->isTrigger = true; },
         -100.0f},
        {"floor disabled", [](GameObject& f, GameObject&) { f.get<BoxCollider>()->enabled = false; },
         -100.0f},
        {"box made taller", [](GameObject&, GameObject& b) { b.get<BoxCollider>()->size.y = 2.0f; }, 1.0f},
        {"box scaled", [](GameObject&, GameObject& b) { b.transform().localScale = glm::vec3(0.5f); }, 0.25f},
        {"box lifted", [](GameObject&, GameObject& b) { b.transform().localPosition.y += 3.0f; }, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // Built with wall rather than floor so that each case has its own object names.
        GameObject& f = wall(std::string("floor ") + c.change, {0, -0.5f, 0}, {40, 1, 40});
        GameObject& b = box(std::string("box ") + c.change, {0, 0.5f, 0});
        frames(200);
        // Without this the case could pass through the path for moving bodies and prove nothing
        // about a field at rest.
        ASSERT_TRUE(body(b).sleeping());
        c.apply(f, b);
        frames(120);
        const float y = b.transform().position().y;
        // The -100 is a marker, not an expected height: it selects the check that the box fell
        // well past the floor.
        if (c.boxY < -50.0f)
            EXPECT_LT(y, -5.0f);
        else
            EXPECT_NEAR(y, c.boxY, 0.05f);
        // All cases share one world, so both objects go, and a frame passes, before the next floor
        // is built in the same place.
        destroy(f);
        destroy(b);
        frames(1);
    }
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct BadInput {
    const char* name;
    void (*apply)(RigidBody&);
};

class NonFiniteInput : public PhysicsTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(NonFiniteInput, IsRefusedWithOneLogLineAndTheBodyKeepsItsState) {
    GameObject& b = box("target", {0, 5, 0});
    // With gravity off, the speed set below should stay as it is, so a change would come from the
    // bad input.
    body(b).useGravity = false;
    frames(2);
    body(b).setVelocity({1, 0, 0});
    frames(1);
    // Counting starts after the setup, so only errors from the bad input and the five frames after
    // it are counted.
    int* errors = countErrors();
    GetParam().apply(body(b));
    frames(5);
    // Exactly one over several frames: the refusal must be logged, but not again at each step.
    EXPECT_EQ(*errors, 1);
    // This matters most for the bad position, where the object itself was given the NaN and must
    // get a finite pose back.
    EXPECT_TRUE(isFinite(b.transform().position()));
    EXPECT_NEAR(body(b).velocity().x, 1.0f, 1e-4f);
    EXPECT_NEAR(glm::length(body(b).angularVelocity()), 0.0f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Physics, NonFiniteInput,
                         ::testing::Values(BadInput{"NanImpulse",
                                                    [](RigidBody& r) {
                                                        r.addImpulse({NAN, 0, 0});
                                                    }},
                                           BadInput{"InfiniteImpulse",
                                                    [](RigidBody& r) {
                                                        r.addImpulse({0, INFINITY, 0});
                                                    }},
                                           BadInput{"NanTorque",
                                                    [](RigidBody& r) {
                                                        r.addTorqueImpulse({0, 0, NAN});
                                                    }},
                                           BadInput{"NanVelocity",
                                                    [](RigidBody& r) {
                                                        r.setVelocity({NAN, NAN, NAN});
                                                    }},
                                           BadInput{"InfiniteSpin",
                                                    [](RigidBody& r) {
                                                        r.setAngularVelocity({-INFINITY, 0, 0});
                                                    }},
                                           BadInput{"NanPosition",
                                                    [](RigidBody& r) {
                                                        // Unlike the other cases this does not go through a
                                                        // body method. It is a plain write to the transform,
                                                        // so it can only be noticed when the object is next
                                                        // synced.
                                                        r.transform().localPosition = glm::vec3(NAN, 0, 0);
                                                    }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, ZeroMassIsRefusedAndTheLastMassKept) {
    GameObject& b = box("b", {0, 5, 0});
    body(b).useGravity = false;
    body(b).mass = 2.0f;
    // This frame lets the world take over the mass of 2, so that there is a valid value to fall
    // back on.
    frames(1);
    int* errors = countErrors();
    body(b).mass = 0.0f;
    frames(3);
    EXPECT_EQ(*errors, 1);
    body(b).addImpulse({2, 0, 0});
    // An impulse of 2 on the kept mass of 2 gives 1 unit/s.
    EXPECT_NEAR(body(b).velocity().x, 1.0f, 1e-4f);
}

// Speed in units per second along x, and the edge length of the cube.
struct FastShot {
    float speed;
    float size;
};

class FastBox : public PhysicsTest, public ::testing::WithParamInterface<FastShot> {};

TEST_P(FastBox, DoesNotPassThroughAThinWall) {
    const auto [speed, size] = GetParam();
    // The wall is 0.2 thick, with faces at x -0.1 and 0.1. At 80 units/s a box moves 1.6 units per
    // step, more than the wall and a unit box together (1.2), so checking only the end positions
    // could miss the wall.
    wall("wall", {0, 0, 0}, {0.2f, 4, 4});
    GameObject& b = box("bullet", {-3, 0, 0}, glm::vec3(size));
    body(b).useGravity = false;
    body(b).setVelocity({speed, 0, 0});
    frames(60);
    const float x = b.transform().position().x;
    // The centre must stay on the near side of the wall's front face.
    EXPECT_LT(x, -0.1f) << "the box crossed the wall at " << speed << " units/s";
    // Nor may the collision throw the box back beyond its starting point.
    EXPECT_GT(x, -3.0f);
}

INSTANTIATE_TEST_SUITE_P(Physics, FastBox,
                         ::testing::Values(FastShot{10, 1}, FastShot{40, 1}, FastShot{80, 1},
                                           FastShot{10, 0.3f}, FastShot{40, 0.3f}),
                         [](const auto& info) {
                             // Size is multiplied by ten because a test name cannot hold a decimal
                             // point: 40 and 0.3 become Speed40Size3.
                             return "Speed" + std::to_string(int(info.param.speed)) + "Size" +
                                    std::to_string(int(info.param.size * 10));
                         });

TEST_F(PhysicsTest, ScaleChangesResizeTheShape) {
    floor();
    GameObject& b = box("grower", {0, 0.5f, 0});
    frames(30);
    // The cube grows around its centre, so it suddenly reaches from -0.5 to 1.5 and is half a unit
    // deep in the floor. It must be pushed out to rest at 1.0.
    b.transform().localScale = glm::vec3(2.0f);  // a merged cube grows
    frames(80);
    EXPECT_NEAR(b.transform().position().y, 1.0f, 0.05f);

    // An appearing animation scales a child that holds the collider, from nothing.
    GameObject& root = object("appearing", {4, 3, 0});
    GameObject& shell = object("shell", {0, 0, 0}, &root);
    // At first the shape has no volume at all, and the body must cope with that until the scale
    // starts to grow.
    shell.transform().localScale = glm::vec3(0.0f);
    shell.add<BoxCollider>();
    root.add<RigidBody>();
    for (int i = 1; i <= 10; ++i) {
        // The scale climbs from 0.1 to 1.0 while the root is already falling, so the shape is
        // resized in each of ten steps on a moving body.
        shell.transform().localScale = glm::vec3(0.1f * float(i));
        frames(1);
    }
    frames(120);
    EXPECT_NEAR(root.transform().position().y, 0.5f, 0.05f);
}

TEST_F(PhysicsTest, FellOutListenerIsCalledOnceForABodyBelowTheLimit) {
    GameObject& b = box("faller", {0, 0, 0});
    frames(80);  // no listener: falling is fine
    int calls = 0;
    RigidBody* seen = nullptr;
    // The listener captures locals by reference, so no frame may run after they go out of scope.
    world().setFellOutListener(-30.0f, [&](RigidBody& r) {
        ++calls;
        seen = &r;
    });
    frames(100);
    // The body stays below the limit for many steps, but the call must not be repeated for each of
    // them.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, &body(b));
}

}  // namespace
