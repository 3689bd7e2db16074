// Transforms: world and local placement under parents, Euler degrees, gimbal cases and setForward.
#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <string>

#include "engine/core/engine.hpp"
#include "support/engine_support.hpp"

namespace {

using namespace engine;

// An absolute tolerance for each coordinate. Checks on angles in degrees pass a wider one.
constexpr float kEps = 1e-4f;

::testing::AssertionResult near(const glm::vec3& a, const glm::vec3& b, float eps = kEps) {
    // Compares coordinate by coordinate, not by distance. A NaN on either side makes the
    // comparison false and so counts as a failure.
    if (glm::all(glm::lessThanEqual(glm::abs(a - b), glm::vec3(eps)))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ")";
}

// Same rotation: both quaternions turn every axis alike (q and -q are the same rotation).
::testing::AssertionResult sameRotation(const glm::quat& a, const glm::quat& b) {
    // Rotation is linear, so agreement on the three unit axes means agreement on every vector.
    for (const glm::vec3 axis : {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)}) {
        auto r = near(a * axis, b * axis);
        if (!r) return r;
    }
    return ::testing::AssertionSuccess();
}

class TransformTest : public ::testing::Test {
protected:
    void SetUp() override { engine_ = coretest::makeEngine(dir_.path()); }
    // Objects, not transforms, are created under parents, so the parent transform is turned back
    // into its object; null makes a root. The engine owns the result.
    Transform& make(const std::string& name, Transform* parent = nullptr) {
        return engine_->objects().create(name, parent ? &parent->gameObject() : nullptr).transform();
    }
    // Has to outlive the engine, hence the order of these two members.
    coretest::ScratchDir dir_;
    std::unique_ptr<Engine> engine_;
};

TEST(EulerAngles, QuarterTurnAboutYTurnsForwardToRight) {
    const glm::quat q = quatFromEuler({0, 90, 0});
    // Fixes the axis convention the other tests build on: +z is forward, +x right and +y up, and a
    // positive yaw turns forward towards right.
    EXPECT_TRUE(near(q * glm::vec3(0, 0, 1), {1, 0, 0}));
    EXPECT_TRUE(near(q * glm::vec3(1, 0, 0), {0, 0, -1}));
    EXPECT_TRUE(near(q * glm::vec3(0, 1, 0), {0, 1, 0}));
}

TEST(EulerAngles, PositiveXPitchesForwardDownAndPositiveZRollsRightUp) {
    EXPECT_TRUE(near(quatFromEuler({90, 0, 0}) * glm::vec3(0, 0, 1), {0, -1, 0}));
    EXPECT_TRUE(near(quatFromEuler({0, 0, 90}) * glm::vec3(1, 0, 0), {0, 1, 0}));
}

TEST(EulerAngles, AppliesZThenXThenY) {
    const glm::vec3 d{20, 30, 40};
    // In a quaternion product the rightmost factor acts on the vector first, so z is applied
    // before x and x before y. Three different nonzero angles make a wrong order show up.
    const glm::quat byAxes = glm::angleAxis(glm::radians(d.y), glm::vec3(0, 1, 0)) *
                             glm::angleAxis(glm::radians(d.x), glm::vec3(1, 0, 0)) *
                             glm::angleAxis(glm::radians(d.z), glm::vec3(0, 0, 1));
    EXPECT_TRUE(sameRotation(quatFromEuler(d), byAxes));
}

struct EulerCase {
    glm::vec3 in;
    glm::vec3 out;  // the angles read back, each in [0, 360)
};

class EulerRoundTrip : public ::testing::TestWithParam<EulerCase> {};

TEST_P(EulerRoundTrip, ReadsBackCanonicalAnglesOfTheSameRotation) {
    const EulerCase c = GetParam();
    const glm::quat q = quatFromEuler(c.in);
    const glm::vec3 back = eulerFromQuat(q);
    // Compared as plain numbers without wrapping: 359.999 would not pass for an expected 0, even
    // though the rotation is almost the same.
    EXPECT_TRUE(near(back, c.out, 1e-2f));
    EXPECT_TRUE(sameRotation(quatFromEuler(back), q));
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(back[i], 0.0f);
        // The bound is strict. A tiny negative angle raised by 360 can round to exactly 360 in
        // float, and that has to read back as 0.
        EXPECT_LT(back[i], 360.0f);
    }
}

// Negative angles and angles past a full turn wrap: -90 reads as 270 and 450 as 90. Folding x =
// 120 gives 180 - 120 = 60 and adds 180 to both y and z, so {120, 30, 0} reads as {60, 210, 180}.
// At x = 90 the roll is subtracted from the yaw, 30 - 20 = 10; at x = -90 it is added, 30 + 20 =
// 50.
INSTANTIATE_TEST_SUITE_P(
    Angles, EulerRoundTrip,
    ::testing::Values(EulerCase{{0, 0, 0}, {0, 0, 0}}, EulerCase{{0, 90, 0}, {0, 90, 0}},
                      EulerCase{{0, -90, 0}, {0, 270, 0}}, EulerCase{{0, 180, 0}, {0, 180, 0}},
                      EulerCase{{30, 45, 60}, {30, 45, 60}}, EulerCase{{-30, 0, 0}, {330, 0, 0}},
                      EulerCase{{10, 200, 350}, {10, 200, 350}}, EulerCase{{0, 0, -45}, {0, 0, 315}},
                      EulerCase{{89, 10, 20}, {89, 10, 20}}, EulerCase{{-89, 300, 5}, {271, 300, 5}},
                      EulerCase{{0, 360, 0}, {0, 0, 0}}, EulerCase{{0, 450, 0}, {0, 90, 0}},
                      // Beyond +-90 about x the same rotation reads back with x folded into range.
                      EulerCase{{180, 0, 0}, {0, 180, 180}}, EulerCase{{120, 30, 0}, {60, 210, 180}},
                      // Gimbal lock: at x = +-90 the roll folds into the yaw and reads back as 0.
                      EulerCase{{90, 0, 0}, {90, 0, 0}}, EulerCase{{90, 30, 0}, {90, 30, 0}},
                      EulerCase{{90, 30, 20}, {90, 10, 0}}, EulerCase{{-90, 30, 20}, {270, 50, 0}},
                      EulerCase{{-90, 0, 0}, {270, 0, 0}}));

TEST_F(TransformTest, ChildPositionFollowsARotatedScaledParent) {
    Transform& parent = make("parent");
    parent.localPosition = {1, 2, 3};
    parent.setLocalEulerAngles({0, 90, 0});
    parent.localScale = glm::vec3(2.0f);
    Transform& child = make("child", &parent);
    child.localPosition = {1, 0, 0};

    // Scale comes first, then rotation, then translation: (1, 0, 0) doubles to (2, 0, 0), turns to
    // (0, 0, -2) and moves by (1, 2, 3) to (1, 2, 1).
    EXPECT_TRUE(near(child.position(), {1, 2, 1}));  // +x of the parent is world -z, doubled
    // glm matrices are stored by column, so index 3 is the translation.
    EXPECT_TRUE(near(glm::vec3(child.localToWorld()[3]), child.position()));
    EXPECT_TRUE(near(child.lossyScale(), glm::vec3(2.0f)));
    EXPECT_TRUE(sameRotation(child.rotation(), parent.rotation()));
}

struct ParentCase {
    glm::vec3 position, euler, scale;
};

class PlaceUnderParent : public ::testing::TestWithParam<ParentCase> {
protected:
    void SetUp() override { engine_ = coretest::makeEngine(dir_.path()); }
    coretest::ScratchDir dir_;
    std::unique_ptr<Engine> engine_;
};

TEST_P(PlaceUnderParent, SetPositionAndSetRotationAreWorldSpace) {
    const ParentCase c = GetParam();
    GameObject& grand = engine_->objects().create("grand");
    // A moved and rolled grandparent makes the chain two levels deep. A setter that undoes only
    // the direct parent would miss the world target.
    grand.transform().localPosition = {0, -1, 0};
    grand.transform().setLocalEulerAngles({0, 0, 30});
    GameObject& parent = engine_->objects().create("parent", &grand);
    parent.transform().localPosition = c.position;
    parent.transform().setLocalEulerAngles(c.euler);
    parent.transform().localScale = c.scale;
    Transform& t = engine_->objects().create("child", &parent).transform();

    const glm::vec3 world{5, -2, 7};
    const glm::quat rot = quatFromEuler({10, 20, 30});
    t.setPosition(world);
    // Set after the position, which is read back below: turning the child must not move it.
    t.setRotation(rot);

    // Wider tolerance, since the value goes through the inverse of the parent chain and back,
    // gathering float error.
    EXPECT_TRUE(near(t.position(), world, 1e-3f));
    EXPECT_TRUE(sameRotation(t.rotation(), rot));
    EXPECT_TRUE(near(t.eulerAngles(), {10, 20, 30}, 1e-2f));
    // The local values are what the parent chain maps to the world ones.
    EXPECT_TRUE(
        near(glm::vec3(parent.transform().localToWorld() * glm::vec4(t.localPosition, 1)), world, 1e-3f));
}

// The first case leaves only the grandparent's effect. The last scales each axis differently, so
// dividing by one common factor would misplace the child.
INSTANTIATE_TEST_SUITE_P(Parents, PlaceUnderParent,
                         ::testing::Values(ParentCase{{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
                                           ParentCase{{1, 2, 3}, {0, 90, 0}, {2, 2, 2}},
                                           ParentCase{{-4, 0, 1}, {45, 10, -20}, {0.5f, 0.5f, 0.5f}},
                                           ParentCase{{0, 3, 0}, {0, 0, 0}, {1, 2, 3}}));

TEST_F(TransformTest, SetParentKeepsTheWorldPlacementUnlessAskedNotTo) {
    Transform& parent = make("parent");
    parent.localPosition = {10, 0, 0};
    parent.setLocalEulerAngles({0, 90, 0});
    Transform& a = make("a");
    a.localPosition = {1, 2, 3};
    a.setLocalEulerAngles({0, 45, 0});
    a.gameObject().setParent(&parent.gameObject());
    EXPECT_TRUE(near(a.position(), {1, 2, 3}));
    EXPECT_TRUE(near(a.eulerAngles(), {0, 45, 0}, 1e-2f));
    // The local yaw makes up for the parent's: 45 - 90 = -45, read back as 315.
    EXPECT_TRUE(near(a.localEulerAngles(), {0, 315, 0}, 1e-2f));

    Transform& b = make("b");
    b.localPosition = {1, 2, 3};
    b.gameObject().setParent(&parent.gameObject(), false);
    EXPECT_TRUE(near(b.localPosition, {1, 2, 3}));
    // With false the local values stay and the world placement changes: the parent's quarter turn
    // takes (1, 2, 3) to (3, 2, -1), and its offset of 10 along x gives (13, 2, -1).
    EXPECT_TRUE(near(b.position(), {13, 2, -1}));
}

class SetForward : public ::testing::TestWithParam<glm::vec3> {
protected:
    void SetUp() override { engine_ = coretest::makeEngine(dir_.path()); }
    coretest::ScratchDir dir_;
    std::unique_ptr<Engine> engine_;
};

TEST_P(SetForward, PointsForwardAlongTheDirectionWithoutRoll) {
    const glm::vec3 dir = GetParam();
    GameObject& parent = engine_->objects().create("parent");
    // Tilted on all three axes, so that writing the world rotation straight into the local one
    // would fail.
    parent.transform().setLocalEulerAngles({15, 70, -25});
    Transform& t = engine_->objects().create("t", &parent).transform();
    // Scaled to show that the direction need not have unit length.
    t.setForward(dir * 3.0f);
    EXPECT_TRUE(near(t.forward(), glm::normalize(dir)));
    EXPECT_NEAR(t.right().y, 0.0f, kEps) << "the right axis stays level";
    // A level right axis alone would also allow an upside-down result; this rules it out. For
    // straight up or down, up itself lies level and its y is 0, which the bound permits.
    EXPECT_GE(t.up().y, -kEps) << "up stays on the world-up side";
    EXPECT_NEAR(glm::dot(t.forward(), t.up()), 0.0f, kEps);
}

// The last two directions are parallel to world up. Their cross product with it is zero, so the
// right axis cannot be derived that way and needs a choice of its own.
INSTANTIATE_TEST_SUITE_P(Directions, SetForward,
                         ::testing::Values(glm::vec3(0, 0, 1), glm::vec3(1, 0, 0), glm::vec3(0, 0, -1),
                                           glm::vec3(-1, 0, 0), glm::vec3(1, 1, 1),
                                           glm::vec3(0.2f, -0.9f, -0.4f), glm::vec3(0, 1, 0),
                                           glm::vec3(0, -1, 0)));

TEST_F(TransformTest, SetForwardIgnoresAZeroDirection) {
    Transform& t = make("t");
    // Starts from a rotation other than identity, so that a reset to identity would be noticed as
    // well.
    t.setEulerAngles({0, 30, 0});
    const glm::quat before = t.rotation();
    // A zero vector has no direction, and normalizing it divides by zero. The comparison below
    // would also fail if NaN had reached the rotation.
    t.setForward(glm::vec3(0.0f));
    EXPECT_TRUE(sameRotation(t.rotation(), before));
}

}  // namespace
