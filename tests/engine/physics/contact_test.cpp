// Contact and trigger callbacks: begin once, persist every step, who receives them, and objects that
// are destroyed, deactivated or disabled in the middle of a contact.
#include "physics_fixture.hpp"

namespace {

using namespace engine;
using physics_test::PhysicsTest;
using physics_test::Recorder;

// Builds small scenes of floors, boxes and trigger zones, advances them with frames(n) and
// compares the callback counts that Recorder components collect. Exact counts rely on one physics
// step per frame, so ten frames of a steady contact add ten persists. Most tests let a situation
// settle, take a snapshot of the counters, change something and compare the difference. Long runs
// bring bodies to sleep, and an assertion confirms that before the test depends on it.
TEST_F(PhysicsTest, ContactBeginsOnceThenPersistsEveryStep) {
    Recorder& floorRec = floor().add<Recorder>();
    GameObject& b = box("box", {0, 0.6f, 0});
    Recorder& boxRec = b.add<Recorder>();
    frames(20);
    EXPECT_EQ(boxRec.contactBegins, 1);
    EXPECT_EQ(floorRec.contactBegins, 1);
    const int before = boxRec.contactPersists;
    const int floorBefore = floorRec.contactPersists;
    EXPECT_GT(before, 0);
    frames(10);
    EXPECT_EQ(boxRec.contactPersists - before, 10);
    EXPECT_EQ(floorRec.contactPersists - floorBefore, 10);
    EXPECT_EQ(boxRec.contactBegins, 1);
    EXPECT_EQ(boxRec.triggerBegins + boxRec.triggerPersists, 0);
}

TEST_F(PhysicsTest, SleepingContactsKeepPersistingWithoutANewBegin) {
    floor();
    GameObject& b = box("box", {0, 0.5f, 0});
    Recorder& rec = b.add<Recorder>();
    frames(200);
    ASSERT_TRUE(body(b).sleeping());
    // Taken once the body sleeps, so the ten persists that follow all come from a contact at rest.
    const int persists = rec.contactPersists;
    frames(10);
    EXPECT_EQ(rec.contactPersists, persists + 10);

    body(b).wakeUp();
    frames(3);
    // Ten steps asleep and three awake. Waking continues the same contact, so begins stays at 1.
    EXPECT_EQ(rec.contactPersists, persists + 13);
    EXPECT_EQ(rec.contactBegins, 1);
}

// Pairs at rest are not read from Bullet again, but their reports go on unchanged, for contacts and for
// a trigger zone around a sleeping body, until something moves them.
TEST_F(PhysicsTest, PairsAtRestReportWhatTheyLastReportedUntilTheyMove) {
    floor();
    GameObject& low = box("low", {0, 0.5f, 0});
    GameObject& high = box("high", {0, 1.5f, 0});
    // The zone is 0.5 high and centred at 0.5, so it spans 0.25 to 0.75: it cuts through the low
    // box and stays clear of the high one, whose underside is at 1.
    GameObject& zone = wall("zone", {0, 0.5f, 0}, {3, 0.5f, 3});
    zone.get<BoxCollider>()->isTrigger = true;
    Recorder& lowRec = low.add<Recorder>();
    Recorder& highRec = high.add<Recorder>();
    frames(200);
    ASSERT_TRUE(body(low).sleeping());
    ASSERT_TRUE(body(high).sleeping());
    // A copy and not a reference, so that later steps cannot change what is compared.
    const Collision seen = highRec.lastCollision;
    const int persists = highRec.contactPersists, lowPersists = lowRec.contactPersists;
    const int inZone = lowRec.triggerPersists;
    frames(10);
    EXPECT_EQ(highRec.contactPersists, persists + 10);
    EXPECT_EQ(lowRec.contactPersists, lowPersists + 20);  // the floor and the box above
    EXPECT_EQ(lowRec.triggerPersists, inZone + 10);
    EXPECT_EQ(highRec.lastCollision.collider.get(), low.get<BoxCollider>());
    ASSERT_EQ(highRec.lastCollision.contactCount, seen.contactCount);
    for (int k = 0; k < seen.contactCount; ++k) {
        const ContactPoint& now = highRec.lastCollision.contacts[size_t(k)];
        const ContactPoint& then = seen.contacts[size_t(k)];
        // Compared exactly: a pair at rest repeats its last report, so not even a rounding
        // difference is expected.
        EXPECT_EQ(now.point, then.point);
        EXPECT_EQ(now.normal, then.normal);
        EXPECT_EQ(now.otherCollider.get(), then.otherCollider.get());
    }
    // Moved a little along the box below: it wakes, and the points follow it.
    high.transform().localPosition.x += 0.3f;
    frames(2);
    EXPECT_FALSE(body(high).sleeping());
    EXPECT_NE(highRec.lastCollision.contacts[0].point, seen.contacts[0].point);
    EXPECT_EQ(highRec.contactBegins, 1);
}

// A component that hears contacts at rest once gets a pair's persists while it moves and on the step it
// comes to rest, then none until it moves again, whoever else hears the pair; a plain listener beside
// it, on the same object or the other, hears every step.
TEST_F(PhysicsTest, ListenersThatHearARestOnceSkipThePairUntilItMoves) {
    // Counts like any Recorder; the constructor only switches on hearing contacts at rest once.
    struct Once : Recorder {
        Once() { hearContactsAtRestOnce(); }
    };
    struct Case {
        const char* plain;  // where a plain listener sits, if anywhere
        bool onBox, onFloor;
    };
    const Case cases[] = {
        {"nowhere", false, false},
        {"on the same object", true, false},
        {"on the other object", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        GameObject& ground = floor();
        GameObject& b = box("box", {0, 0.5f, 0});
        Once& once = b.add<Once>();
        // Stays null in the first case, where Once is the only listener and there is no plain
        // count to compare.
        Recorder* plain = c.onBox ? &b.add<Recorder>() : c.onFloor ? &ground.add<Recorder>() : nullptr;
        frames(200);
        ASSERT_TRUE(body(b).sleeping());
        const int heard = once.contactPersists, plainHeard = plain ? plain->contactPersists : 0;
        frames(10);
        // No persists while the pair sleeps, even when a plain listener on the same pair gets all
        // ten.
        EXPECT_EQ(once.contactPersists, heard);
        if (plain) {
            EXPECT_EQ(plain->contactPersists, plainHeard + 10);
        }

        body(b).wakeUp();
        frames(3);
        // Awake again, the pair is reported on each of the three steps, just as to a plain
        // listener.
        EXPECT_EQ(once.contactPersists, heard + 3);
        frames(200);
        ASSERT_TRUE(body(b).sleeping());
        const int again = once.contactPersists;
        frames(10);
        // Coming to rest a second time silences the pair again.
        EXPECT_EQ(once.contactPersists, again);
        EXPECT_EQ(once.contactBegins, 1);
        EXPECT_EQ(once.lastCollision.collider.get(), ground.get<BoxCollider>());
        destroy(ground);
        destroy(b);
        // Destruction happens at the end of a frame, so one is run to clear the old floor and box
        // before the next case builds its own.
        frames(1);
    }
}

// Persists of a pair at rest that nobody hears are not delivered; a listener that joins either object
// later (the body's object, the collider's below it, a trigger, a body in a trigger) hears them from then
// on.
TEST_F(PhysicsTest, ListenersJoiningAPairAtRestHearItsPersists) {
    floor();
    GameObject& held = object("held", {0, 0.5f, 0});
    held.add<RigidBody>();
    GameObject& part = object("part", {0, 0, 0}, &held);
    part.add<BoxCollider>();
    // The zone spans 1.5 to 4.5 in x, while the held object at 0 reaches only 0.5, so the two
    // situations do not mix.
    GameObject& zone = wall("zone", {3, 0.5f, 0}, {3, 3, 3});
    zone.get<BoxCollider>()->isTrigger = true;
    GameObject& inZone = box("in zone", {3, 0.5f, 0});
    frames(200);
    ASSERT_TRUE(body(held).sleeping());
    ASSERT_TRUE(body(inZone).sleeping());
    struct Case {
        const char* listener;
        GameObject& on;
        // A pointer to member picks the counter for the case, so one loop can check contacts and
        // triggers alike.
        int Recorder::*count;
    };
    const Case cases[] = {
        {"on the body's object", held, &Recorder::contactPersists},
        {"on the collider below it", part, &Recorder::contactPersists},
        {"on the trigger", zone, &Recorder::triggerPersists},
        {"on the body in the trigger", inZone, &Recorder::triggerPersists},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listener);
        // Added while the pair is already at rest, so the begin has passed and only persists can
        // arrive. Recorders of earlier cases stay in place, each with its own counts.
        Recorder& rec = c.on.add<Recorder>();
        frames(5);
        // Exactly one persist a step. For the zone they come from the box alone, although the zone
        // also reaches below the top of the floor.
        EXPECT_EQ(rec.*c.count, 5);
        EXPECT_EQ(rec.contactBegins + rec.triggerBegins, 0);
    }
}

TEST_F(PhysicsTest, CollisionNamesBothCollidersWithNormalsTowardsTheReceiver) {
    GameObject& f = floor();
    Recorder& floorRec = f.add<Recorder>();
    GameObject& b = box("box", {0, 0.6f, 0});
    Recorder& boxRec = b.add<Recorder>();
    frames(10);
    ASSERT_GT(boxRec.contactPersists, 0);

    const Collision& mine = boxRec.lastCollision;
    EXPECT_EQ(mine.collider.get(), f.get<BoxCollider>());
    // Asserted before the contacts are read, since only the first contactCount entries are filled.
    ASSERT_GE(mine.contactCount, 1);
    ASSERT_LE(mine.contactCount, Collision::MaxContacts);
    for (int i = 0; i < mine.contactCount; ++i) {
        const ContactPoint& p = mine.contacts[size_t(i)];
        EXPECT_EQ(p.thisCollider.get(), b.get<BoxCollider>());
        EXPECT_EQ(p.otherCollider.get(), f.get<BoxCollider>());
        // The normal points at whoever receives the report: up for the box resting on the floor,
        // and down for the floor in its own report of the same contact.
        EXPECT_NEAR(p.normal.y, 1.0f, 1e-3f);
        EXPECT_NEAR(p.point.y, 0.0f, 0.05f);
    }
    const Collision& theirs = floorRec.lastCollision;
    EXPECT_EQ(theirs.collider.get(), b.get<BoxCollider>());
    ASSERT_GE(theirs.contactCount, 1);
    EXPECT_EQ(theirs.contacts[0].thisCollider.get(), f.get<BoxCollider>());
    EXPECT_NEAR(theirs.contacts[0].normal.y, -1.0f, 1e-3f);
}

TEST_F(PhysicsTest, BodyOnAnAncestorHearsItsChildColliderToo) {
    floor();
    GameObject& root = object("cube", {0, 0.6f, 0});
    GameObject& shell = object("shell", {0, 0, 0}, &root);
    shell.add<BoxCollider>();
    // The body sits on the root and the collider on the child. One contact is therefore delivered
    // to both objects, and each counts a single begin.
    root.add<RigidBody>();
    Recorder& rootRec = root.add<Recorder>();
    Recorder& shellRec = shell.add<Recorder>();
    frames(10);
    EXPECT_EQ(rootRec.contactBegins, 1);
    EXPECT_EQ(shellRec.contactBegins, 1);
    // The root has no collider, so its report names the child's.
    EXPECT_EQ(rootRec.lastCollision.contacts[0].thisCollider.get(), shell.get<BoxCollider>());
}

TEST_F(PhysicsTest, TriggerReportsBeginAndPersistAndNeverPushes) {
    GameObject& zone = wall("zone", {0, 0, 0}, {4, 4, 4});
    zone.get<BoxCollider>()->isTrigger = true;
    Recorder& zoneRec = zone.add<Recorder>();
    GameObject& b = box("box", {0, 3, 0});
    Recorder& boxRec = b.add<Recorder>();
    // Falls from the same height outside the zone. Any gap between the two heights would be a push
    // from the trigger.
    GameObject& free = box("reference", {10, 3, 0});

    int overlappingSteps = 0;
    for (int i = 0; i < 60; ++i) {
        frames(1);
        const float y = b.transform().position().y;
        // The zone spans -2 to 2 and the box reaches 0.5 either side of its centre, so they
        // overlap while y lies between -2.5 and 2.5.
        if (y - 0.5f < 2.0f && y + 0.5f > -2.0f) ++overlappingSteps;
        ASSERT_NEAR(y, free.transform().position().y, 1e-4f) << "the trigger pushed the box";
    }
    // Below -2.5 the box has left the zone, so the counts below cover the whole passage.
    ASSERT_LT(b.transform().position().y, -3.0f);
    EXPECT_EQ(boxRec.triggerBegins, 1);
    EXPECT_EQ(zoneRec.triggerBegins, 1);
    EXPECT_EQ(zoneRec.lastOther, b.get<BoxCollider>());
    EXPECT_EQ(boxRec.lastOther, zone.get<BoxCollider>());
    // The first overlapping step is reported as a begin, hence one less. The tolerance of 2 covers
    // steps at the edges of the zone, where detection may differ slightly from the height check.
    EXPECT_NEAR(boxRec.triggerPersists, overlappingSteps - 1, 2);
    EXPECT_EQ(zoneRec.triggerPersists, boxRec.triggerPersists);
    EXPECT_EQ(boxRec.contactBegins + boxRec.contactPersists, 0);
}

TEST_F(PhysicsTest, TriggerSwitchTakesEffectAtTheNextStep) {
    GameObject& f = floor();
    GameObject& b = box("box", {0, 0.5f, 0});
    Recorder& rec = b.add<Recorder>();
    frames(5);
    ASSERT_EQ(rec.contactBegins, 1);
    // Switched while the box rests on the floor: the existing pair has to turn into a trigger pair
    // with a begin of its own, and to stop carrying the box.
    f.get<BoxCollider>()->setTrigger(true);
    frames(10);
    EXPECT_EQ(rec.triggerBegins, 1);
    EXPECT_LT(b.transform().position().y, 0.3f) << "the floor no longer holds the box";
}

TEST_F(PhysicsTest, TriggerOnABodyRidesWithItAndReportsToTheBody) {
    GameObject& cube = box("cube", {0, 0.5f, 0});
    // There is no floor here, so without this the cube would fall away from the post.
    body(cube).useGravity = false;
    GameObject& sensor = object("sensor", {0, 0, 0}, &cube);
    sensor.add<SphereCollider>().radius = 1.5f;
    sensor.get<SphereCollider>()->isTrigger = true;
    Recorder& cubeRec = cube.add<Recorder>();
    GameObject& other = wall("post", {5, 0.5f, 0}, glm::vec3(1));
    frames(5);
    EXPECT_EQ(cubeRec.triggerBegins, 0) << "a body's own trigger does not see the body";

    // The sensor now reaches x = 3.2 + 1.5 = 4.7, past the near face of the post at 4.5, while the
    // box ends at 3.7.
    cube.transform().localPosition = {3.2f, 0.5f, 0};  // the sensor reaches the post, the box does not

    frames(3);
    EXPECT_EQ(cubeRec.triggerBegins, 1);
    EXPECT_GE(cubeRec.triggerPersists, 1);
    EXPECT_EQ(cubeRec.contactBegins, 0);
    EXPECT_EQ(cubeRec.lastOther, other.get<BoxCollider>());
    // The sensor is on a child object, yet it belongs to the body of its parent, which is why
    // cubeRec hears it.
    EXPECT_EQ(sensor.get<SphereCollider>()->attachedBody(), cube.get<RigidBody>());
}

TEST_F(PhysicsTest, ObjectDestroyedMidContactGetsNoMoreCallbacksAndLeavesTheWorldAtEndOfFrame) {
    floor();
    GameObject& a = box("a", {0, 0.5f, 0});
    GameObject& b = box("b", {0, 1.55f, 0});
    Recorder& aRec = a.add<Recorder>();
    Recorder& bRec = b.add<Recorder>();
    // Puts both boxes in the world so that the count below includes them, before the destroying
    // callbacks are installed.
    frames(1);
    const int objectsBefore = world().objectCount();
    // The callbacks and the checks after the run go through handles, because either object may be
    // gone by then.
    const ObjectHandle ha = a.handle(), hb = b.handle();
    Collider* aCol = a.get<BoxCollider>();
    Collider* bCol = b.get<BoxCollider>();
    aRec.onBegin = [&](const Collision& c) {
        // Each box destroys the other on their first touch; contacts with the floor are ignored.
        if (c.collider.get() == bCol) destroy(*hb.get());
    };
    bRec.onBegin = [&](const Collision& c) {
        if (c.collider.get() == aCol) destroy(*ha.get());
    };
    frames(10);
    // Whichever heard of the contact first destroyed the other, which then heard nothing more.
    const bool aSurvived = ha.alive();
    // Exactly one survives. Had the destroyed box still been told of the contact, it would have
    // destroyed the other as well.
    ASSERT_NE(aSurvived, hb.alive());
    EXPECT_EQ(world().objectCount(), objectsBefore - 1);
    RaycastHit hit;
    // Cast downwards through both boxes, the ray must hit the survivor, which shows that the
    // destroyed one left no shape behind.
    ASSERT_TRUE(world().raycast({0, 10, 0}, {0, -1, 0}, 20.0f, hit));
    EXPECT_EQ(hit.collider->gameObject().name, aSurvived ? "a" : "b");
    if (aSurvived) {
        EXPECT_EQ(aRec.othersBegun, (std::vector<std::string>{"floor", "b"}));
    }
}

TEST_F(PhysicsTest, InactiveObjectsAndDisabledCollidersLeaveTheWorld) {
    GameObject& f = floor();
    GameObject& b = box("box", {0, 0.5f, 0});
    frames(150);
    ASSERT_TRUE(body(b).sleeping());
    const int inWorld = world().objectCount();

    // Set as a plain field; the world picks it up during the next frame.
    f.get<BoxCollider>()->enabled = false;
    frames(1);
    EXPECT_EQ(world().objectCount(), inWorld - 1);
    frames(20);
    // Nothing in the test wakes the box, so losing its support has to do it.
    EXPECT_LT(b.transform().position().y, 0.0f) << "the sleeping box fell once its floor went";

    b.setActive(false);
    frames(1);
    EXPECT_EQ(world().objectCount(), inWorld - 2);
    const glm::vec3 parked = b.transform().position();
    frames(10);
    // Compared exactly, as an inactive object is not simulated and must not drift at all.
    EXPECT_EQ(b.transform().position(), parked);

    f.get<BoxCollider>()->enabled = true;
    b.setActive(true);
    frames(1);
    // Both came back, the floor through its collider and the box through its object.
    EXPECT_EQ(world().objectCount(), inWorld);
}

TEST_F(PhysicsTest, CallbacksMayCreateAndDestroyObjects) {
    floor();
    GameObject& b = box("box", {0, 0.6f, 0});
    Recorder& rec = b.add<Recorder>();
    int spawned = 0;
    rec.onBegin = [&](const Collision&) {
        GameObject& s = box("spawn" + std::to_string(spawned++), {0, 3, 0});
        s.add<Recorder>();
        // Destroys the very object whose callback is running. The test then expects a single
        // spawn, so the box must hear no further begin.
        destroy(b);
    };
    frames(60);
    EXPECT_EQ(spawned, 1);
    ASSERT_NE(eng.objects().findRoot("spawn0"), nullptr);
    // The box spawned inside the callback is fully simulated: it falls from 3 and rests on the
    // floor with its centre at half its height.
    EXPECT_NEAR(eng.objects().findRoot("spawn0")->transform().position().y, 0.5f, 0.05f);
}

}  // namespace
