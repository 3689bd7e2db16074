// The frame loop: order of the steps, object lifetime across frames, scene loads and the frame clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "support/engine_support.hpp"

namespace {

using namespace engine;
using coretest::frameNumber;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Events of the running test as "who:step@frame".
std::vector<std::string> g_events;

// Stamps the event with the frame in which it is noted, as in "p:update@1". Whatever happens
// before the first frame runs carries @0, which is why probes spawned in a test body wake at "@0".
void note(const std::string& who, const std::string& what) {
    g_events.push_back(who + ":" + what + "@" + std::to_string(frameNumber()));
}

// Keeps the order of g_events. The colon belongs to the prefix, so asking for "c" does not also
// return "c2:update@2".
std::vector<std::string> eventsOf(const std::string& who) {
    std::vector<std::string> out;
    for (auto& e : g_events)
        if (e.rfind(who + ":", 0) == 0) out.push_back(e);
    return out;
}

// Notes each lifecycle step and only then calls the hook for it, so a step's own event comes
// before any event its hook causes. Spawned probes get their id from the constructor; those
// described in scene JSON get it in load, which has to run before awake for "arena:awake@2" to
// carry the right name.
class Probe : public Component {
public:
    Probe() = default;
    explicit Probe(std::string name) : id(std::move(name)) {}

    std::string id = "probe";
    // An empty hook is skipped. The probe is passed in so that a lambda without captures can still
    // reach its own object.
    std::function<void(Probe&)> onStart, onUpdate, onLateUpdate;

    void load(const Json& j, LoadContext& ctx) override { ctx.read(j, "id", id); }
    void awake() override { note(id, "awake"); }
    void start() override {
        note(id, "start");
        if (onStart) onStart(*this);
    }
    void update() override {
        note(id, "update");
        if (onUpdate) onUpdate(*this);
    }
    void lateUpdate() override {
        note(id, "late");
        if (onLateUpdate) onLateUpdate(*this);
    }
    void onDestroy() override { note(id, "destroy"); }
};

// Both parameters are taken by value because the coroutine keeps its own copies across the
// suspension; references could outlive the caller's temporaries. A routine started before frame 1
// resumes in frame 1, so the event reads "routine:resume@1".
Routine noteAfterOneFrame(std::string who, std::function<void()> then) {
    co_await nextFrame();
    note(who, "resume");
    if (then) then();
}

class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override {
        // g_events is shared by the whole test program, so it still holds what earlier tests and
        // their teardown noted.
        g_events.clear();
        // The name has to match the "type" used in the JSON below, and to be registered before a
        // scene is loaded.
        ComponentTypes::add<Probe>("FrameProbe");
        dir_.write("scenes/first.json", R"({"objects": [
            {"name": "Level", "components": [{"type": "FrameProbe", "id": "level"}],
             "children": [{"name": "Floor", "components": [{"type": "FrameProbe", "id": "floor"}]}]}]})");
        dir_.write("scenes/second.json", R"({"objects": [
            {"name": "Arena", "components": [{"type": "FrameProbe", "id": "arena"}]}]})");
        engine_ = coretest::makeEngine(dir_.path());
    }
    // Ends the engine while the scratch directory still exists. Probes alive at this point may
    // still note a destroy step, which the next SetUp clears.
    void TearDown() override { engine_.reset(); }

    // Uses one string for both the object and its probe, so findRoot and eventsOf take the same
    // name. The probe's awake has already been noted when this returns.
    Probe& spawn(const std::string& id, GameObject* parent = nullptr) {
        return engine_->objects().create(id, parent).add<Probe>(id);
    }
    void run(int frames) { coretest::runFrames(*engine_, frames); }

    coretest::ScratchDir dir_;
    std::unique_ptr<Engine> engine_;
};

TEST_F(FrameLoop, OneFrameRunsStartUpdateRoutinesTweensQueueAndLateUpdateThenDestroys) {
    Probe& p = spawn("p");
    p.startRoutine(noteAfterOneFrame("routine", {}));
    // With a delay of zero the call is due in the very next tween step, that of frame 1.
    tweens().delayedCall(p.gameObject().handle(), 0.0f, [] { note("tween", "done"); });
    rx::mainThreadQueue().post([] { note("queue", "run"); });
    // Destroys the object in the middle of the frame, yet its routine, tween and late update are
    // still expected below: destruction waits for the end of the frame.
    p.onUpdate = [](Probe& self) { destroy(self.gameObject()); };
    // Drops "p:awake@0", so that the list holds just the events of the frame.
    g_events.clear();

    engine_->runFrame();

    EXPECT_THAT(g_events, ElementsAre("p:start@1", "p:update@1", "routine:resume@1", "tween:done@1",
                                      "queue:run@1", "p:late@1", "p:destroy@1"));
}

// Components made at any step of frame 1 wake at once, start in frame 2 and update after their start.
TEST_F(FrameLoop, ComponentsCreatedDuringAFrameStartNextFrameThenUpdate) {
    Probe& host = spawn("host");
    const ObjectHandle owner = host.gameObject().handle();
    // Builds a hook that spawns a probe under the given id. The frame check matters because update
    // and late update run every frame and would otherwise spawn again in frames 2 and 3. The id is
    // captured by value, as the hook outlives this call.
    auto make = [this](const std::string& id) {
        return [this, id](Probe&) {
            if (frameNumber() == 1) spawn(id);
        };
    };
    host.onStart = make("fromStart");
    host.onUpdate = make("fromUpdate");
    host.onLateUpdate = make("fromLate");
    // The routine, the tween and the queued call each run once, so they need no frame check.
    host.startRoutine(noteAfterOneFrame("host", [this] { spawn("fromRoutine"); }));
    tweens().delayedCall(owner, 0.0f, [this] { spawn("fromTween"); });
    rx::mainThreadQueue().post([this] { spawn("fromQueue"); });

    run(3);

    for (const char* id : {"fromStart", "fromUpdate", "fromRoutine", "fromTween", "fromQueue", "fromLate"}) {
        SCOPED_TRACE(id);
        const std::string s = id;
        // Even "fromStart", made before the update step of frame 1, waits until frame 2 to start.
        // Three frames are run so that frame 3 can show there is no second start.
        EXPECT_THAT(eventsOf(s), ElementsAre(s + ":awake@1", s + ":start@2", s + ":update@2", s + ":late@2",
                                             s + ":update@3", s + ":late@3"));
    }
}

TEST_F(FrameLoop, UpdateRunsInCreationOrderAndLateUpdateAfterEveryUpdate) {
    Probe& c = spawn("c");
    spawn("a");
    spawn("b", &c.gameObject());      // a child made after another root
    c.gameObject().add<Probe>("c2");  // a second component of the first object, made last
    // Gets the start steps out of the way, leaving only update and late update in frame 2.
    run(1);
    g_events.clear();

    run(1);

    // The order follows the creation of the components, not the hierarchy: b updates after a
    // although its parent is c, and c2 comes last although it sits on the first object.
    EXPECT_THAT(g_events, ElementsAre("c:update@2", "a:update@2", "b:update@2", "c2:update@2", "c:late@2",
                                      "a:late@2", "b:late@2", "c2:late@2"));
}

TEST_F(FrameLoop, DestroyedObjectStaysUsableUntilTheEndOfTheFrameThenDiesWithItsChildren) {
    Probe& parent = spawn("parent");
    Probe& child = spawn("child", &parent.gameObject());
    const ObjectHandle parentHandle = parent.gameObject().handle();
    const ObjectHandle childHandle = child.gameObject().handle();
    const Ref<Probe> parentRef = &parent;
    const Ref<Probe> childRef = &child;
    // Made after parent and child, so both have already had their update of frame 2 when the
    // killer acts. That is why "child:update@2" is expected.
    Probe& killer = spawn("killer");
    Probe& watcher = spawn("watcher");
    const size_t before = engine_->objects().objectCount();

    bool usableAfterDestroy = false, usableInLateUpdate = false;
    killer.onUpdate = [&](Probe&) {
        if (frameNumber() != 2) return;
        // Only the parent is destroyed, but the child must report destroying() at once as well,
        // while both handles still resolve.
        destroy(*parentHandle.get());
        usableAfterDestroy = parentHandle.alive() && childHandle.alive() && childRef->id == "child" &&
                             parentHandle.get()->destroying() && childHandle.get()->destroying();
    };
    watcher.onLateUpdate = [&](Probe&) {
        if (frameNumber() == 2)
            usableInLateUpdate = parentRef.alive() && childRef.alive() && childRef->id == "child";
    };

    run(2);

    EXPECT_TRUE(usableAfterDestroy);
    EXPECT_TRUE(usableInLateUpdate);
    EXPECT_FALSE(parentHandle.alive());
    EXPECT_FALSE(childHandle.alive());
    EXPECT_FALSE(parentRef.alive());
    EXPECT_EQ(childRef.get(), nullptr);
    // Two fewer: the parent and the child that went with it.
    EXPECT_EQ(engine_->objects().objectCount(), before - 2);
    // Destroy steps run after late update, children first, once each.
    EXPECT_THAT(eventsOf("child"),
                ElementsAre("child:awake@0", "child:start@1", "child:update@1", "child:late@1",
                            "child:update@2", "child:late@2", "child:destroy@2"));
    EXPECT_EQ(g_events.back(), "parent:destroy@2");

    g_events.clear();
    // One more frame shows that no step of the dead objects runs late or a second time.
    run(1);
    EXPECT_THAT(eventsOf("parent"), IsEmpty());
    EXPECT_THAT(eventsOf("child"), IsEmpty());
}

TEST_F(FrameLoop, ObjectDestroyedFromLateUpdateOrATweenIsGoneAfterThatFrame) {
    Probe& a = spawn("a");
    Probe& b = spawn("b");
    const ObjectHandle ha = a.gameObject().handle(), hb = b.gameObject().handle();
    // Late update is the last step noted before destruction, and a destroy from there must still
    // take effect in the same frame.
    a.onLateUpdate = [](Probe& self) { destroy(self.gameObject()); };
    // The handle is copied into the callback, which looks the object up when it runs instead of
    // holding a reference.
    tweens().delayedCall(hb, 0.0f, [hb] { destroy(*hb.get()); });

    run(1);

    EXPECT_FALSE(ha.alive());
    EXPECT_FALSE(hb.alive());
    EXPECT_THAT(eventsOf("a"),
                ElementsAre("a:awake@0", "a:start@1", "a:update@1", "a:late@1", "a:destroy@1"));
    EXPECT_EQ(eventsOf("b").back(), "b:destroy@1");
}

TEST_F(FrameLoop, ObjectMadeAndDestroyedInOneFrameNeverStartsButGetsItsDestroyStep) {
    Probe& host = spawn("host");
    host.onUpdate = [this](Probe&) {
        // The probe wakes inside spawn and is marked for destruction at once. Its start would have
        // come in frame 2, but it is gone by then, so awake and destroy are its only events.
        if (frameNumber() == 1) destroy(spawn("brief").gameObject());
    };
    run(2);
    EXPECT_THAT(eventsOf("brief"), ElementsAre("brief:awake@1", "brief:destroy@1"));
}

TEST_F(FrameLoop, SceneLoadHappensAtTheEndOfTheFrameAndKeepsPersistentObjects) {
    // Loads at once, outside any frame, whereas loadScene below only asks for the change.
    engine_->loadSceneNow("first");
    ASSERT_EQ(engine_->sceneName(), "first");
    GameObject* level = engine_->objects().findRoot("Level");
    ASSERT_NE(level, nullptr);
    const ObjectHandle levelHandle = level->handle();
    const ObjectHandle floorHandle = level->findChild("Floor")->handle();

    Probe& keeper = spawn("keeper");
    // Set on the root alone; keeperChild has to survive through its parent.
    keeper.gameObject().setPersistent(true);
    Probe& keeperChild = spawn("keeperChild", &keeper.gameObject());
    const Ref<Probe> keeperRef = &keeper, keeperChildRef = &keeperChild;

    Probe& trigger = spawn("trigger");
    const ObjectHandle triggerHandle = trigger.gameObject().handle();
    bool oldSceneDuringFrame = false;
    trigger.onUpdate = [this](Probe&) {
        // Requested in the update of frame 2, so the late update of that frame can check that the
        // old scene is still whole.
        if (frameNumber() == 2) engine_->loadScene("second");
    };
    trigger.onLateUpdate = [&](Probe&) {
        if (frameNumber() == 2)
            oldSceneDuringFrame = engine_->sceneName() == "first" && levelHandle.alive() &&
                                  engine_->objects().findRoot("Arena") == nullptr;
    };

    run(2);

    EXPECT_TRUE(oldSceneDuringFrame);
    EXPECT_EQ(engine_->sceneName(), "second");
    EXPECT_FALSE(levelHandle.alive());
    EXPECT_FALSE(floorHandle.alive());
    // The trigger was spawned by the test and not by the scene file, yet it goes too, because it
    // is not persistent.
    EXPECT_FALSE(triggerHandle.alive());
    EXPECT_TRUE(keeperRef.alive());
    EXPECT_TRUE(keeperChildRef.alive());
    EXPECT_EQ(keeperChildRef->gameObject().parent(), &keeperRef->gameObject());
    ASSERT_NE(engine_->objects().findRoot("Arena"), nullptr);
    // The two roots are keeper and Arena.
    EXPECT_EQ(engine_->objects().roots().size(), 2u);
    // The old scene's destroy steps run before the new scene wakes; the new scene starts next frame.
    EXPECT_THAT(eventsOf("floor"), ::testing::Contains("floor:destroy@2"));
    EXPECT_THAT(eventsOf("arena"), ElementsAre("arena:awake@2"));
    // An event that was never noted gives end(), so the comparison below fails if the destroy of
    // "level" is absent.
    const auto at = [](const std::string& e) { return std::find(g_events.begin(), g_events.end(), e); };
    EXPECT_LT(at("level:destroy@2"), at("arena:awake@2"));

    g_events.clear();
    run(1);
    EXPECT_THAT(eventsOf("arena"), ElementsAre("arena:start@3", "arena:update@3", "arena:late@3"));
    // The keeper goes on with plain updates: surviving the load gives it no second awake or start.
    EXPECT_THAT(eventsOf("keeper"), ElementsAre("keeper:update@3", "keeper:late@3"));
}

TEST_F(FrameLoop, FrameClockIsGameTimeAtTheStartOfTheFrame) {
    struct Seen {
        double time;
        float delta;
        uint64_t frame;
    };
    std::vector<Seen> inUpdate, inLateUpdate;
    Probe& p = spawn("clock");
    p.onUpdate = [&](Probe&) {
        inUpdate.push_back({engine::clock().time, engine::clock().deltaTime, engine::clock().frameCount});
    };
    p.onLateUpdate = [&](Probe&) {
        inLateUpdate.push_back({engine::clock().time, engine::clock().deltaTime, engine::clock().frameCount});
    };

    run(4);

    ASSERT_EQ(inUpdate.size(), 4u);
    for (size_t i = 0; i < inUpdate.size(); ++i) {
        SCOPED_TRACE(i);
        // The first frame sees time 0 and frame count 1, the second sees one kFrame and count 2,
        // so time trails the count by one frame.
        EXPECT_NEAR(inUpdate[i].time, double(i) * double(coretest::kFrame), 1e-9);
        EXPECT_FLOAT_EQ(inUpdate[i].delta, 1.0f / 60.0f);
        EXPECT_EQ(inUpdate[i].frame, i + 1);
        // Compared exactly, because the clock must not move between update and late update.
        EXPECT_EQ(inLateUpdate[i].time, inUpdate[i].time);
    }
    EXPECT_EQ(inUpdate[0].time, 0.0);
}

TEST_F(FrameLoop, FrameClockAdvancesByThePreviousFramesDuration) {
    // The cast to a reference throws std::bad_cast if the engine runs on another backend.
    auto& backend = dynamic_cast<HeadlessBackend&>(engine_->backend());
    std::vector<double> times;
    std::vector<float> deltas;
    Probe& p = spawn("clock");
    p.onUpdate = [&](Probe&) {
        times.push_back(engine::clock().time);
        deltas.push_back(engine::clock().deltaTime);
    };
    // These durations are exact in binary, so their sums can be compared without a tolerance.
    for (float dt : {0.5f, 0.25f, 0.125f}) {
        backend.setFrameDuration(dt);
        engine_->runFrame();
    }
    // Each time is the sum of the frames before it: 0, then 0.5, then 0.5 + 0.25 = 0.75. The last
    // 0.125 shows up only as a delta.
    EXPECT_THAT(times, ElementsAre(0.0, 0.5, 0.75));
    EXPECT_THAT(deltas, ElementsAre(0.5f, 0.25f, 0.125f));
}

TEST_F(FrameLoop, PointerSourceRunsBeforeUpdateAndDownLastsOneFrame) {
    // Writes the pointer in frame 1 only. In frame 2 the source leaves it alone, so down has been
    // cleared by the engine while held and position keep their values.
    engine_->setPointerSource([](Pointer& p) {
        if (frameNumber() == 1) {
            p.down = p.held = true;
            p.position = {10.0f, 20.0f};
        }
    });
    std::vector<std::pair<bool, bool>> seen;  // down, held
    Probe& p = spawn("reader");
    p.onUpdate = [&](Probe&) { seen.emplace_back(pointer().down, pointer().held); };
    run(2);
    EXPECT_THAT(seen, ElementsAre(std::pair(true, true), std::pair(false, true)));
    EXPECT_EQ(pointer().position, glm::vec2(10.0f, 20.0f));
}

}  // namespace
