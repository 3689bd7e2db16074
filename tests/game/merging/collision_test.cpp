// Contacts with real physics: the end of a flight, equal-number merges, the bomb's blast and the
// request for the next launch cube.
#include <gtest/gtest.h>

#include <functional>

#include "aiming/aiming.hpp"
#include "engine/scene/object_store.hpp"
#include "game/core/run_stats.hpp"

using namespace Oxbrine;

namespace {

// The field cube standing at (x, z).
ecs::Entity fieldCubeAt(oxtest::Game& g, float x, float z) {
    // The match looks at the ground plane alone, within 0.3 on x and on z, so a cube that has sunk
    // or settled in height is still found by the spot it was placed at. The first match is
    // returned, so cubes a test looks up this way have to stand further apart than that.
    for (ecs::Entity e : g.cubes()) {
        const glm::vec3 p = g.world().get<Cube>(e).view->transform().position();
        if (std::abs(p.x - x) < 0.3f && std::abs(p.z - z) < 0.3f) return e;
    }
    // ADD_FAILURE marks the test as failed but lets it run on: the fatal assertions need a
    // function returning void, and this one returns an entity.
    ADD_FAILURE() << "no field cube at " << x << ", " << z;
    return {};
}

// A request is an entity carrying SpawnCube, so the count falls back to zero once the requests
// have been served.
int spawnRequests(oxtest::Game& g) {
    return int(g.world().filter<SpawnCube>().size());
}

// Frames until the launched cube's flight ends (or its entity is gone); false when it never does.
bool flyUntilContact(oxtest::Game& g, ecs::Entity shot) {
    // The limit of 300 frames turns a contact that never comes into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 300; ++i) {
        g.frame();
        // Being alive is asked first, so that no component is looked up on an entity that has
        // already ended.
        if (!shot.alive() || !g.world().has<MoveForward>(shot)) return true;
    }
    return false;
}

// Shoots the launch cube at `target`; returns its entity once the flight has ended.
ecs::Entity shootAndLand(oxtest::Game& g, const glm::vec3& target) {
    // The order matters. The game has to be in play before the shot, and the entity is noted
    // beforehand because launchCube() returns null once the flight has ended, until the next
    // launch cube is made.
    oxtest::startPlaying(g);
    const ecs::Entity shot = g.launchCube()->Entity;
    oxtest::shoot(g, target);
    // MoveForward marks a cube in flight. Without this check a shot that never left would go
    // unnoticed, since flyUntilContact would return true after its first frame for a cube that has
    // no such mark.
    EXPECT_TRUE(g.world().has<MoveForward>(shot)) << "launched";
    EXPECT_TRUE(flyUntilContact(g, shot)) << "the flight ends";
    return shot;
}

// The state of a cube that ended its flight without going away: the mark changes from MoveForward
// to OnField, and the body is moved by physics again with gravity on. The view is searched below
// the transform's object, since the component may sit on a child of it.
void expectLanded(oxtest::Game& g, ecs::Entity shot) {
    EXPECT_TRUE(g.world().has<OnField>(shot));
    EXPECT_FALSE(g.world().has<MoveForward>(shot));
    CubeView* view = g.world().get<TransformRef>(shot).value.get()->getInChildren<CubeView>();
    EXPECT_FALSE(view->Body->isKinematic);
    EXPECT_TRUE(view->Body->useGravity) << "a landed cube falls like any field cube";
    EXPECT_TRUE(view->Trail->autodestruct) << "the trail removes itself once faded";
}

}  // namespace

TEST(FlightContact, ALaunchedCubeOnAnEqualFieldCubeDoublesItPushesItUpAndIsAbsorbed) {
    oxtest::Game g;
    // The field is saved before startLevel, which builds the level from it. The first argument of
    // fieldOf holds the field cubes and the second the launch cube; both are 8 here, so the pair
    // makes 16.
    Progress::SetFieldState(
        oxtest::fieldOf({{CubeType::None, 8, {0.0f, 0.45f, 0.0f}, {}}}, {CubeType::None, 8, {}, {}}));
    g.startLevel();
    const ecs::Entity field = fieldCubeAt(g, 0.0f, 0.0f);
    const ecs::Entity shot = shootAndLand(g, {0.0f, 0.45f, 0.0f});

    EXPECT_EQ(g.numberOf(field), 16) << "the cube that was hit survives with the doubled number";
    // The merge is recorded on the absorbed cube and not on the survivor: the event carries the
    // new number and the entity to merge into. At this point the shot still exists, because the
    // contact has marked it but not yet removed it.
    ASSERT_TRUE(g.world().has<PlayCollisionEvent>(shot));
    EXPECT_EQ(g.world().get<PlayCollisionEvent>(shot).Number, 16);
    EXPECT_EQ(g.world().get<PlayCollisionEvent>(shot).With, field);
    EXPECT_FALSE(g.world().has<PlayCollisionEvent>(field));
    EXPECT_TRUE(g.world().has<OnField>(shot));
    const CubeView* survivor = g.world().get<Cube>(field).view.get();
    // An impulse of UpPower gives a body the speed UpPower / mass, and the check asks for four
    // fifths of it. With a power of 10 and a mass of 2 that would be more than 0.8 * 10 / 2 = 4
    // units per second upwards.
    EXPECT_GT(survivor->Body->velocity().y, 0.8f * g.data().UpPower / survivor->Body->mass) << "it jumps up";
    EXPECT_EQ(spawnRequests(g), 1);
    EXPECT_EQ(g.launchCube(), nullptr);

    g.frame();
    EXPECT_NE(g.launchCube(), nullptr) << "the next launch cube comes the frame after";
    EXPECT_EQ(spawnRequests(g), 0);
}

TEST(FlightContact, ALaunchedCubeOnADifferentCubeOrOnTheBackWallJoinsTheField) {
    // landsBeyondZ is the target's z less 1.5: 0 - 1.5 = -1.5 for the field cube and 8 - 1.5 = 6.5
    // for the wall. A flight that ended early, far in front of its target, stays below the limit.
    struct Case {
        const char* name;
        std::vector<CubeDesc> field;
        glm::vec3 target;
        float landsBeyondZ;
    };
    // In the second case the 4 stands aside at x 3.5, out of the way of a shot aimed at x 0, so
    // that the wall is what ends the flight.
    const Case cases[] = {
        {"a field 4", {{CubeType::None, 4, {0.0f, 0.45f, 0.0f}, {}}}, {0.0f, 0.45f, 0.0f}, -1.5f},
        {"the back wall", {{CubeType::None, 4, {3.5f, 0.45f, 6.0f}, {}}}, {0.0f, 0.6f, 8.0f}, 6.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        oxtest::Game g;
        Progress::SetFieldState(oxtest::fieldOf(c.field, {CubeType::None, 8, {}, {}}));
        g.startLevel();
        // This is read before the shot, while the placed 4 is the one cube on the field. After the
        // landing the list holds two.
        const ecs::Entity other = g.cubes().front();
        const ecs::Entity shot = shootAndLand(g, c.target);

        expectLanded(g, shot);
        EXPECT_GT(g.world().get<TransformRef>(shot).get()->position().z, c.landsBeyondZ)
            << "it stops where it hit";
        EXPECT_EQ(g.numberOf(shot), 8);
        EXPECT_EQ(g.numberOf(other), 4);
        EXPECT_FALSE(g.world().has<PlayCollisionEvent>(shot));
        EXPECT_FALSE(g.world().has<PlayCollisionEvent>(other));
        // A flight that ends without a merge asks for the next launch cube just as a merging one
        // does.
        EXPECT_EQ(spawnRequests(g), 1);
        g.frame();
        EXPECT_NE(g.launchCube(), nullptr);
        EXPECT_EQ(g.cubes().size(), 2u) << "both lie on the field";
    }
}

TEST(FieldContact, TwoTouchingEqualFieldCubesMakeExactlyOneDoubledCube) {
    oxtest::Game g;
    // The centres are 1.2 apart on x, which leaves a gap between the two 32s. The ten frames below
    // confirm that they stay unmerged until one is pushed.
    Progress::SetFieldState(oxtest::fieldOf(
        {{CubeType::None, 32, {-0.6f, 0.51f, 2.0f}, {}}, {CubeType::None, 32, {0.6f, 0.51f, 2.0f}, {}}},
        {CubeType::None, 2, {}, {}}));
    g.startLevel();
    const ecs::Entity a = fieldCubeAt(g, -0.6f, 2.0f);
    const ecs::Entity b = fieldCubeAt(g, 0.6f, 2.0f);
    g.frames(10);
    ASSERT_EQ(g.numberOf(a), 32) << "apart, nothing happens";
    ASSERT_EQ(g.numberOf(b), 32);

    // Only this cube is pushed, at 3 units per second towards the other, so the contact comes from
    // ordinary physics between two field cubes and no flight is involved.
    g.world().get<Cube>(a).view->Body->setVelocity({3.0f, 0.0f, 0.0f});
    // The absorbed cube loses its Cube component when it starts to glide and its entity when it
    // arrives, so both are checked before the number is read.
    auto isNumber = [&](ecs::Entity e, int32_t n) {
        return e.alive() && g.world().has<Cube>(e) && g.numberOf(e) == n;
    };
    // The loop stops in the first frame that shows a 64. Running on would let the merge finish and
    // take away the event that is examined next.
    for (int i = 0; i < 120 && !isNumber(a, 64) && !isNumber(b, 64); ++i) g.frame();

    // Comparing the two flags for inequality works as an exclusive or: it fails when neither cube
    // doubled and also when both did, which is what handling the contact once from each side would
    // give.
    ASSERT_NE(isNumber(a, 64), isNumber(b, 64)) << "exactly one of them doubles";
    const ecs::Entity survivor = isNumber(a, 64) ? a : b;
    const ecs::Entity absorbed = survivor == a ? b : a;
    ASSERT_TRUE(g.world().has<PlayCollisionEvent>(absorbed));
    EXPECT_EQ(g.world().get<PlayCollisionEvent>(absorbed).With, survivor);
    EXPECT_EQ(g.world().get<PlayCollisionEvent>(absorbed).Number, 64);
    EXPECT_FALSE(g.world().has<PlayCollisionEvent>(survivor));
    EXPECT_EQ(spawnRequests(g), 0) << "field merges ask for no launch cube";

    // One second is enough for the glide to end. Had the same contact been counted again, the
    // survivor would show 128 instead of 64.
    g.framesFor(1.0);
    ASSERT_EQ(g.cubes().size(), 1u);
    EXPECT_EQ(g.numberOf(g.cubes().front()), 64) << "no second pairing of the same two";
}

TEST(FlightContact, ABombDestroysEveryCubeInItsRadiusItselfIncludedAndNothingBeyond) {
    oxtest::Game g;
    // Measured from the cube aimed at, the 4 is about 1.34 away (1.2 across and 0.6 along) and the
    // last 2 about 6.1 (3.5 across and 5 along). The wide difference leaves room for where exactly
    // the blast is centred.
    Progress::SetFieldState(oxtest::fieldOf({{CubeType::None, 2, {0.0f, 0.39f, 1.0f}, {}},
                                             {CubeType::None, 4, {1.2f, 0.42f, 1.6f}, {}},
                                             {CubeType::None, 2, {3.5f, 0.39f, 6.0f}, {}}},
                                            {CubeType::Bomb, -1, {}, {}}));
    g.startLevel();
    const ecs::Entity near = fieldCubeAt(g, 0.0f, 1.0f);
    const ecs::Entity beside = fieldCubeAt(g, 1.2f, 1.6f);
    const ecs::Entity far = fieldCubeAt(g, 3.5f, 6.0f);
    oxtest::startPlaying(g);
    CubeView* bomb = g.launchCube();
    ASSERT_EQ(bomb->CubeType, CubeType::Bomb);
    const ecs::Entity shot = bomb->Entity;
    oxtest::shoot(g, {0.0f, 0.39f, 1.0f});
    ASSERT_TRUE(g.world().has<MoveForward>(shot));

    // The start values fail both checks after the loop, 10 being above 0.5 and -10 below -1, so a
    // bomb that never flew a frame cannot pass by accident.
    float lowest = 10.0f, lastZ = -10.0f;
    // The view is a plain pointer to an object the blast removes, so it is read only after the
    // condition has found the entity alive and in flight. The last values kept are therefore those
    // from just before the blast.
    for (int i = 0; i < 300 && shot.alive() && g.world().has<MoveForward>(shot); ++i) {
        const glm::vec3 p = bomb->transform().position();
        lowest = std::min(lowest, p.y);
        lastZ = p.z;
        g.frame();
    }
    EXPECT_LT(lowest, 0.5f) << "it came down on the floor on its way";
    EXPECT_GT(lastZ, -1.0f) << "and rolled on: the untagged floor does not end a flight";

    EXPECT_FALSE(shot.alive()) << "the bomb takes itself with it";
    EXPECT_FALSE(near.alive());
    EXPECT_FALSE(beside.alive());
    EXPECT_TRUE(far.alive()) << "beyond the radius";
    EXPECT_EQ(g.cubes().size(), 1u);
    // Comparing names adds 1 for a match and 0 otherwise. Three colliders are caught, those of the
    // two near cubes and of the bomb itself, so three is the lower bound; further contact points
    // may add more.
    int effects = 0;
    for (auto* root : g.session->engine().objects().roots()) effects += root->name == "Explosion";
    EXPECT_GE(effects, 3) << "one effect per collider caught, for each contact point";
    EXPECT_EQ(spawnRequests(g), 1);
}

TEST(FlightContact, FlightsEndingInTheSameFrameAskForOneLaunchCube) {
    oxtest::Game g;
    Progress::SetFieldState(oxtest::fieldOf(
        {{CubeType::None, 2, {-3.0f, 0.39f, 2.0f}, {}}, {CubeType::None, 4, {3.0f, 0.42f, 2.0f}, {}}},
        {CubeType::None, 2, {}, {}}));
    g.startLevel();
    oxtest::startPlaying(g);
    const ecs::Entity left = fieldCubeAt(g, -3.0f, 2.0f);
    const ecs::Entity right = fieldCubeAt(g, 3.0f, 2.0f);
    // Both sent flying at the side walls, mirror images of each other, so they arrive together.
    for (ecs::Entity e : {left, right}) {
        // Exchanging the marks is what puts these cubes in flight without a launch. Calling get
        // adds the component when it is absent, which is why its result is not used here.
        g.world().del<OnField>(e);
        g.world().get<MoveForward>(e);
        CubeView* view = g.world().get<Cube>(e).view.get();
        view->Body->useGravity = false;
        // The sign comes from the side the cube stands on: x 3 gets +6 and x -3 gets -6, so both
        // have the same distance to cover at the same speed.
        view->Body->setVelocity({view->transform().position().x > 0 ? 6.0f : -6.0f, 0.0f, 0.0f});
    }
    // Only the left cube is watched. The loop ends in the frame its flight ends, so the check on
    // the right one shows whether both ended in that very frame.
    for (int i = 0; i < 120 && g.world().has<MoveForward>(left); ++i) g.frame();
    EXPECT_FALSE(g.world().has<MoveForward>(left));
    EXPECT_FALSE(g.world().has<MoveForward>(right)) << "the same frame";
    EXPECT_TRUE(g.world().has<OnField>(left));
    EXPECT_TRUE(g.world().has<OnField>(right));
    EXPECT_EQ(spawnRequests(g), 1);
}

TEST(FieldGeometry, ACubeDroppedOntoAWallTopFallsBackOntoTheField) {
    // One table both places the cubes and names the checks. The number serves as the identity of a
    // cube, since its position is what changes during the test.
    struct Drop {
        const char* where;
        int32_t number;  // all different, so no two of them merge
        glm::vec3 at;
    };
    const Drop drops[] = {
        {"left wall", 2, {4.75f, 2.8f, 0.0f}},        {"right wall", 4, {-4.75f, 2.8f, 3.0f}},
        {"back wall", 8, {0.0f, 2.8f, 8.25f}},        {"back-right corner", 16, {-4.6f, 2.8f, 8.2f}},
        {"back-left corner", 32, {4.6f, 2.8f, 8.2f}}, {"left wall near the line", 64, {4.75f, 2.8f, -2.0f}},
    };
    std::vector<CubeDesc> field;
    for (const Drop& d : drops) field.push_back({CubeType::None, d.number, d.at, {}});
    oxtest::Game g;
    Progress::SetFieldState(oxtest::fieldOf(field, {CubeType::None, 128, {}, {}}));
    g.startLevel();
    ASSERT_EQ(g.cubes().size(), field.size());
    // Four seconds give the cubes time to fall, tip off the wall and come to rest.
    g.framesFor(4.0);
    for (const Drop& d : drops) {
        SCOPED_TRACE(d.where);
        ecs::Entity cube{};
        for (ecs::Entity e : g.cubes())
            if (g.numberOf(e) == d.number) cube = e;
        ASSERT_TRUE(cube.alive()) << "still a field cube";
        // Each start position breaks the height limit below and at least one of the side limits: a
        // side wall cube starts at 4.75 against 4.5, the back wall cube at 8.25 against 8. A cube
        // that stayed where it was dropped would therefore fail.
        const glm::vec3 p = g.world().get<Cube>(cube).view->transform().position();
        EXPECT_LT(std::abs(p.x), 4.5f) << "between the side walls";
        EXPECT_LT(p.z, 8.0f) << "in front of the back wall";
        EXPECT_LT(p.y, 1.0f) << "down on the floor, not on a wall";
    }
}

namespace {

// Runs once, in the start step of the next frame: after that frame's physics, before its pipeline.
class BeforeThePipeline : public engine::Component {
public:
    std::function<void()> action;
    void start() override {
        if (action) action();
        // The whole object goes and not just this component, so a hook needs an object of its own.
        engine::destroy(gameObject());
    }
};

// A report of one contact with `other`, as a cube view stores it.
void reportContact(oxtest::Game& g, ecs::Entity e, ecs::Entity other) {
    // The report is written from the side of `e`: thisCollider is its own, while collider and
    // otherCollider belong to the partner. A single contact point is enough here, and its position
    // is left at the default.
    engine::Collider* mine = g.world().get<Cube>(e).view->Collider.get();
    engine::Collider* theirs = g.world().get<Cube>(other).view->Collider.get();
    engine::Collision report;
    report.collider = engine::Ref<engine::Collider>(theirs);
    report.contactCount = 1;
    report.contacts[0].thisCollider = engine::Ref<engine::Collider>(mine);
    report.contacts[0].otherCollider = engine::Ref<engine::Collider>(theirs);
    g.world().get<Collided>(e).other = report;
}

}  // namespace

namespace {

// A chain of reports in one run, A touching B and B touching D, all equal: B is absorbed into A, so
// it takes no second partner; otherwise D would glide into a cube that is itself going away and
// vanish without a label or points.
void chainOfReports(bool flying) {
    oxtest::Game g;
    // Apart and held still, so that only the reports below connect them.
    Progress::SetFieldState(oxtest::fieldOf({{CubeType::None, 4, {-2.0f, 1.5f, 3.0f}, {}},
                                             {CubeType::None, 4, {0.0f, 1.5f, 3.0f}, {}},
                                             {CubeType::None, 4, {2.0f, 1.5f, 3.0f}, {}}},
                                            {CubeType::None, 4, {}, {}}));
    g.startLevel();
    // A kinematic body is not moved by forces or contacts, so the cubes stay 2 units apart in the
    // air and physics adds no report of its own.
    for (ecs::Entity e : g.cubes()) {
        engine::RigidBody* body = g.world().get<Cube>(e).view->Body.get();
        body->isKinematic = true;
        body->useGravity = false;
    }
    g.frames(2);
    const auto field = g.cubes();
    ASSERT_EQ(field.size(), 3u);
    const ecs::Entity a = field[0], b = field[1];
    ecs::Entity third = field[2];
    if (flying) {
        // In this case the launch cube becomes the third link, put in flight by its mark alone and
        // without a shot. The third field cube then stays out of the chain.
        third = g.launchCube()->Entity;
        g.world().get<MoveForward>(third);
        g.rt()->CurrentCube = {};  // launched, as far as the next launch cube is concerned
    }
    // The hook writes both reports inside one frame, between physics and the pipeline, so the
    // systems find them together in the same run. The action captures locals by reference, which
    // holds because g.frame() below runs it while they still exist.
    engine::GameObject& hook = g.session->engine().objects().create("hook");
    hook.add<BeforeThePipeline>().action = [&] {
        reportContact(g, a, b);
        if (flying)
            reportContact(g, third, b);  // the flight pass runs after the field pass
        else
            reportContact(g, b, third);
    };
    // The counter is shared beyond this game object, so the test compares a difference and not the
    // count itself.
    const int64_t mergesBefore = RunStats::Get().Merges;
    g.frame();
    ASSERT_TRUE(g.world().has<PlayCollisionEvent>(b)) << "A and B pair first";
    EXPECT_FALSE(g.world().has<PlayCollisionEvent>(third)) << "nothing glides into B";
    // One second lets the glide of B into A finish. A then shows 4 * 2 = 8; a second partner in
    // the chain would show up as another merge or as a missing third cube.
    g.framesFor(1.0);
    EXPECT_EQ(RunStats::Get().Merges - mergesBefore, 1);
    ASSERT_TRUE(third.alive()) << "the third cube is still there";
    ASSERT_TRUE(g.world().has<Cube>(third));
    EXPECT_EQ(g.numberOf(third), 4);
    EXPECT_EQ(g.numberOf(a), 8);
}

}  // namespace

TEST(MergeDetection, ACubeAlreadyBeingAbsorbedTakesNoSecondPartner) {
    for (bool flying : {false, true}) {
        SCOPED_TRACE(flying ? "the third cube is in flight" : "all three lie on the field");
        chainOfReports(flying);
    }
}

namespace {

// Their double would pass the largest number (and, at 2^30, 32 bits), so neither system pairs them.
TEST(FieldContact, CubesAtTheLargestNumberTouchWithoutMergingOnTheFieldOrInFlight) {
    const int32_t largest = Oxbrine::StaticData{}.MaxNumber;
    {
        oxtest::Game g;
        Progress::SetFieldState(oxtest::fieldOf({{CubeType::None, largest, {-0.6f, 0.51f, 2.0f}, {}},
                                                 {CubeType::None, largest, {0.6f, 0.51f, 2.0f}, {}}},
                                                {CubeType::None, 2, {}, {}}));
        g.startLevel();
        // The field was built from the default in code before the game's own data could be asked.
        // If the loaded content had another limit, the cubes would not be at the largest number
        // and the rest would prove nothing.
        ASSERT_EQ(g.data().MaxNumber, largest) << "the content states the default";
        const ecs::Entity a = fieldCubeAt(g, -0.6f, 2.0f);
        // Same places and same push as in the test with two 32s, which do merge, so the absence of
        // a merge here comes from the number and not from a missed contact.
        g.world().get<Cube>(a).view->Body->setVelocity({3.0f, 0.0f, 0.0f});
        g.framesFor(2.0);
        ASSERT_EQ(g.cubes().size(), 2u);
        for (ecs::Entity e : g.cubes()) EXPECT_EQ(g.numberOf(e), largest);
    }
    {
        // A block for each half ends the first game before the second one is made.
        oxtest::Game g;
        Progress::SetFieldState(oxtest::fieldOf({{CubeType::None, largest, {0.0f, 0.45f, 0.0f}, {}}},
                                                {CubeType::None, largest, {}, {}}));
        g.startLevel();
        const ecs::Entity field = fieldCubeAt(g, 0.0f, 0.0f);
        const ecs::Entity shot = shootAndLand(g, {0.0f, 0.45f, 0.0f});
        EXPECT_EQ(g.numberOf(field), largest);
        EXPECT_FALSE(g.world().has<PlayCollisionEvent>(shot)) << "the flight ends without a merge";
        EXPECT_TRUE(g.world().has<OnField>(shot));
    }
}

}  // namespace
