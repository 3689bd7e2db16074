// The object store: handles and references, slot reuse, hierarchy, batches and the start/update gates.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "support/engine_support.hpp"

namespace {

using namespace engine;
using ::testing::ElementsAre;

// The counts live in the component itself, so a test may read them only while the object is alive.
// Tally is for counts needed after the object is freed.
struct Counter : Component {
    int awakes = 0, starts = 0, updates = 0, destroys = 0;
    void awake() override { ++awakes; }
    void start() override { ++starts; }
    void update() override { ++updates; }
    void onDestroy() override { ++destroys; }
};
// Overrides no step, which makes it the stand-by for a component the frame steps can skip, and for
// a type that a lookup should miss until it is added.
struct Other : Component {};

// Writes its name to a log at each update and its name and a prime at each late update.
struct Logger : Component {
    // Must be set before the first frame that updates the component, since both steps write
    // through it unchecked. The vector has to outlive the component.
    std::vector<std::string>* log = nullptr;
    std::string name;
    // Runs after the name is logged, so whatever it creates or shows can appear in the log only
    // behind this component's own entry.
    std::function<void()> onUpdate;
    void update() override {
        log->push_back(name);
        if (onUpdate) onUpdate();
    }
    void lateUpdate() override { log->push_back(name + "'"); }
};
// Counts destroy steps into storage that outlives the component.
struct Tally : Component {
    // Has to point at a live int before the object is freed, since the destroy step increments
    // through it without a null test.
    int* destroys = nullptr;
    void onDestroy() override { ++*destroys; }
};

class ObjectStoreTest : public ::testing::Test {
protected:
    void SetUp() override { engine_ = coretest::makeEngine(dir_.path()); }
    ObjectStore& store() { return engine_->objects(); }
    void run(int frames = 1) { coretest::runFrames(*engine_, frames); }

    // Declared before engine_, so it is destroyed after it: the directory handed to the engine
    // still exists while the engine shuts down.
    coretest::ScratchDir dir_;
    std::unique_ptr<Engine> engine_;
};

TEST_F(ObjectStoreTest, NullHandleAndNullRefAreDead) {
    EXPECT_FALSE(ObjectHandle{}.alive());
    EXPECT_EQ(ObjectHandle{}.get(), nullptr);
    EXPECT_FALSE(Ref<Counter>().alive());
    EXPECT_FALSE(Ref<Counter>(nullptr).alive());
}

TEST_F(ObjectStoreTest, HandleAndRefDieWithTheirObjectAtTheEndOfTheFrame) {
    GameObject& go = store().create("thing");
    Counter& c = go.add<Counter>();
    const ObjectHandle h = go.handle();
    Ref<Counter> ref = &c;
    EXPECT_EQ(h.get(), &go);
    EXPECT_EQ(ref.get(), &c);
    EXPECT_EQ(ref.object(), h);

    // This only marks the object. The handle still resolves until the frame run below reaches its
    // end, which is why alive() holds on the next line and fails after run().
    destroy(go);
    EXPECT_TRUE(h.alive());
    run();

    EXPECT_FALSE(h);
    EXPECT_FALSE(ref);
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_EQ(store().objectCount(), 0u);
}

TEST_F(ObjectStoreTest, ReusedSlotGetsANewGenerationSoOldHandlesStayDead) {
    std::vector<ObjectHandle> old;
    std::vector<Ref<Counter>> oldRefs;
    // One object exists at a time, so each round should get the slot freed by the round before:
    // same index, new generation.
    for (int round = 0; round < 50; ++round) {
        GameObject& go = store().create("round" + std::to_string(round));
        oldRefs.emplace_back(&go.add<Counter>());
        if (!old.empty()) {
            // The index is compared with the first handle, as it should never change. The
            // generation is compared with the latest one, the handle most likely to be confused
            // with the new one.
            EXPECT_EQ(go.handle().index, old.front().index) << "the freed slot is reused";
            EXPECT_NE(go.handle().generation, old.back().generation);
        }
        old.push_back(go.handle());
        destroy(go);
        run();
    }
    // Takes a slot once more, so the old handles are tested while a live object may sit at their
    // index. An empty slot would make them look dead even without a generation check.
    GameObject& fresh = store().create("fresh");
    for (size_t i = 0; i < old.size(); ++i) {
        EXPECT_FALSE(old[i].alive()) << i;
        EXPECT_FALSE(oldRefs[i].alive()) << i;
        EXPECT_NE(old[i], fresh.handle());
    }
    EXPECT_TRUE(fresh.handle().alive());
}

TEST_F(ObjectStoreTest, HandleFromAnEarlierEngineDoesNotResolveInALaterOne) {
    const ObjectHandle oldHandle = store().create("first").handle();
    const Ref<Counter> oldRef = &store().create("second").add<Counter>();
    // Handle and ref are plain values kept by the test, so they survive the engine. The old engine
    // is gone before the next one is made.
    engine_.reset();
    engine_ = coretest::makeEngine(dir_.path());
    // Repeats the creation order of the first engine, so the new objects are likely to land where
    // the old handles point. A handle checked by index alone could then resolve to the wrong
    // object.
    store().create("first again");
    store().create("second again").add<Counter>();
    EXPECT_FALSE(oldHandle.alive());
    EXPECT_EQ(oldRef.get(), nullptr);
}

TEST_F(ObjectStoreTest, DestroyMarksTheWholeSubtreeAndFreesItOnce) {
    GameObject& root = store().create("root");
    GameObject& mid = store().create("mid", &root);
    GameObject& leaf = store().create("leaf", &mid);
    Counter& rc = root.add<Counter>();
    // Kept outside the component because leaf is freed by the time it is checked. The count on
    // root can stay in rc, since root survives.
    int leafDestroys = 0;
    Tally& lc = leaf.add<Tally>();
    lc.destroys = &leafDestroys;
    std::vector<Component*> all;
    root.getAllInChildren(all);
    // The search includes the object it starts from, and root's own component comes ahead of those
    // below it. mid has no components and adds nothing.
    EXPECT_THAT(all, ElementsAre(&rc, &lc));

    destroy(mid);
    destroy(mid);   // twice is harmless
    destroy(leaf);  // already marked with its parent
    EXPECT_TRUE(leaf.destroying());
    EXPECT_FALSE(root.destroying());
    // Taken while leaf can still be used: after the frame only the handle may be asked, as the
    // reference dangles.
    const ObjectHandle hl = leaf.handle();
    run();

    EXPECT_FALSE(hl.alive());
    EXPECT_EQ(leafDestroys, 1);
    EXPECT_EQ(rc.destroys, 0);
    EXPECT_EQ(store().objectCount(), 1u);
    EXPECT_TRUE(root.children().empty());
}

TEST_F(ObjectStoreTest, DestroyStepRunsOnceEvenWhenRequestedAgainFromIt) {
    struct SelfDestroyer : Component {
        int* count = nullptr;
        void onDestroy() override {
            ++*count;
            // Asks for the destruction already under way. If the request were queued again, the
            // step would run a second time and count would pass 1.
            destroy(gameObject());
        }
    };
    int count = 0;
    GameObject& go = store().create("x");
    go.add<SelfDestroyer>().count = &count;
    destroy(go);
    // The second frame would reveal a request left over from the first.
    run(2);
    EXPECT_EQ(count, 1);
}

TEST_F(ObjectStoreTest, ObjectDestroyedFromADestroyStepGoesInTheSameFrame) {
    struct Chain : Component {
        ObjectHandle next;
        void onDestroy() override {
            // The handle gives null once the next object is gone, so the chain simply stops there.
            if (GameObject* n = next.get()) destroy(*n);
        }
    };
    GameObject& a = store().create("a");
    GameObject& b = store().create("b");
    a.add<Chain>().next = b.handle();
    const ObjectHandle hb = b.handle();
    // Only a is marked here. b gets marked while a is being freed, so freeing must also pick up
    // objects marked during its own pass for both to be gone after one frame.
    destroy(a);
    run();
    EXPECT_FALSE(hb.alive());
    EXPECT_EQ(store().objectCount(), 0u);
}

TEST_F(ObjectStoreTest, FindChildAndFindRootFollowPathsAndSkipDoomedObjects) {
    GameObject& root = store().create("root");
    GameObject& a = store().create("a", &root);
    GameObject& b = store().create("b", &a);
    EXPECT_EQ(root.findChild("a"), &a);
    EXPECT_EQ(root.findChild("a/b"), &b);
    EXPECT_EQ(root.findChild("./a/b"), &b);
    EXPECT_EQ(root.findChild(""), &root);
    // b is a grandchild of root. A single name matches direct children only, so it takes the full
    // path a/b to reach it.
    EXPECT_EQ(root.findChild("b"), nullptr);
    EXPECT_EQ(root.findChild("a/b/c"), nullptr);
    EXPECT_EQ(store().findRoot("root"), &root);
    EXPECT_EQ(store().findRoot("a"), nullptr);
    // No frame runs after this, so root still exists but is marked, and the search by name must
    // already pass over it.
    destroy(root);
    EXPECT_EQ(store().findRoot("root"), nullptr);
}

TEST_F(ObjectStoreTest, ComponentLookupsSearchTheObjectItsAncestorsOrItsDescendants) {
    GameObject& root = store().create("root");
    GameObject& mid = store().create("mid", &root);
    GameObject& leaf = store().create("leaf", &mid);
    Counter& top = root.add<Counter>();
    Other& deep = leaf.add<Other>();
    EXPECT_EQ(leaf.get<Counter>(), nullptr);
    // leaf has no Counter, nor has mid, so the search climbs two levels to root.
    EXPECT_EQ(leaf.getInParent<Counter>(), &top);
    EXPECT_EQ(root.getInChildren<Other>(), &deep);
    // The only Counter is above mid, and a search downwards must not find it.
    EXPECT_EQ(mid.getInChildren<Counter>(), nullptr);
    EXPECT_EQ(&deep.transform(), &leaf.transform());
}

// Lookups are remembered per object; what they give must not change by asking again, also for a base
// type, a type absent until it is added, and more types than are remembered at once.
TEST_F(ObjectStoreTest, RepeatedLookupsGiveTheFirstMatchingComponentEvenAfterAdditions) {
    // get() matches by base class as well, so a Derived answers for Base. That makes two lookup
    // types share one component.
    struct Base : Component {};
    struct Derived : Base {};
    struct A : Component {};
    struct B : Component {};
    struct C : Component {};
    struct D : Component {};
    GameObject& go = store().create("go");
    Derived& first = go.add<Derived>();
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(go.get<Base>(), &first);
        EXPECT_EQ(go.get<Derived>(), &first);
    }
    // Asked twice so that the second answer may come from a remembered miss. Adding the component
    // next has to drop that memory, or get() would go on giving null.
    EXPECT_EQ(go.get<Other>(), nullptr);
    EXPECT_EQ(go.get<Other>(), nullptr);
    Other& other = go.add<Other>();
    EXPECT_EQ(go.get<Other>(), &other);
    // An exact Base now exists, but the Derived was added earlier and still wins: order of
    // addition decides, not closeness of type.
    go.add<Base>();
    EXPECT_EQ(go.get<Base>(), &first);  // still the first one
    A& a = go.add<A>();
    B& b = go.add<B>();
    C& c = go.add<C>();
    // Six types are asked for in turn, so remembered answers get pushed out and looked up afresh
    // in the second round. D is a miss both times, until it is added below.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(go.get<A>(), &a);
        EXPECT_EQ(go.get<B>(), &b);
        EXPECT_EQ(go.get<C>(), &c);
        EXPECT_EQ(go.get<D>(), nullptr);
        EXPECT_EQ(go.get<Other>(), &other);
        EXPECT_EQ(go.get<Base>(), &first);
    }
    D& d = go.add<D>();
    EXPECT_EQ(go.get<D>(), &d);
}

TEST_F(ObjectStoreTest, SetParentMovesBetweenRootsAndChildren) {
    GameObject& a = store().create("a");
    GameObject& b = store().create("b");
    b.setParent(&a);
    EXPECT_THAT(store().roots(), ElementsAre(&a));
    EXPECT_THAT(a.children(), ElementsAre(&b));
    // Moving back to the roots puts b at the end of the list, behind a.
    b.setParent(nullptr);
    EXPECT_THAT(store().roots(), ElementsAre(&a, &b));
    EXPECT_TRUE(a.children().empty());
}

TEST_F(ObjectStoreTest, ComponentsAddedInABatchWakeWhenTheOutermostBatchCloses) {
    store().beginBatch();
    store().beginBatch();
    Counter& c = store().create("x").add<Counter>();
    // Closes only the inner batch. One is still open, so the component must stay asleep.
    store().endBatch();
    EXPECT_EQ(c.awakes, 0);
    store().endBatch();
    EXPECT_EQ(c.awakes, 1);
    Counter& d = store().create("y").add<Counter>();
    EXPECT_EQ(d.awakes, 1) << "outside a batch a component wakes when added";
}

TEST_F(ObjectStoreTest, InactiveObjectsAndDisabledComponentsNeitherStartNorUpdate) {
    GameObject& parent = store().create("parent");
    GameObject& child = store().create("child", &parent);
    Counter& underInactive = child.add<Counter>();
    Counter& disabled = store().create("other").add<Counter>();
    disabled.enabled = false;
    parent.setActive(false);
    EXPECT_FALSE(child.activeInHierarchy());
    // setActive() on the parent leaves the child's own flag alone. Only the answer that takes
    // ancestors into account changes.
    EXPECT_TRUE(child.activeSelf());

    run(2);
    EXPECT_EQ(underInactive.starts, 0);
    EXPECT_EQ(disabled.starts, 0);
    EXPECT_EQ(underInactive.updates, 0);

    // A start held back is not lost: the next frame runs start and then counts an update too, so
    // one frame gives one of each.
    parent.setActive(true);
    disabled.enabled = true;
    run(1);
    EXPECT_EQ(underInactive.starts, 1);
    EXPECT_EQ(underInactive.updates, 1);
    EXPECT_EQ(disabled.starts, 1);

    // Disabling after the start stops updates at the one from the frame before, and enabling is
    // not undone into a second start.
    disabled.enabled = false;
    run(2);
    EXPECT_EQ(disabled.updates, 1);
    EXPECT_EQ(disabled.starts, 1);
}

// Components are known quiet for the steps their class leaves as Component has them; a wrong answer
// would leave an overridden step never called. Overrides through a base or made private still run.
struct CountsThroughBase : Counter {};
// The override is private, so code outside the class may not name it, yet a virtual call through
// Component still reaches it. The detection of overridden steps has to cope with that.
struct PrivateLate : Component {
    int lates = 0;

private:
    void lateUpdate() override { ++lates; }
};
// A set bit means the class leaves that step as Component has it. These checks fail the build, not
// the run, if the detection goes wrong.
static_assert(inheritedSteps<Other>() & Component::kQuietUpdate);
static_assert(inheritedSteps<Other>() & Component::kQuietContactPersist);
static_assert(!(inheritedSteps<CountsThroughBase>() & Component::kQuietUpdate));
// Quietness is judged step by step: this class inherits an update from Counter but no late update,
// so one bit is clear and the other set.
static_assert(inheritedSteps<CountsThroughBase>() & Component::kQuietLateUpdate);
static_assert(!(inheritedSteps<PrivateLate>() & Component::kQuietLateUpdate));

TEST_F(ObjectStoreTest, StepsOverriddenThroughABaseOrPrivatelyRunOnceTheirObjectTurnsActive) {
    GameObject& go = store().create("asleep");
    // Made inactive before the components are added, so they join while their object is hidden and
    // must be picked up later, when it turns active.
    go.setActive(false);
    auto& viaBase = go.add<CountsThroughBase>();
    auto& late = go.add<PrivateLate>();
    go.add<Other>();
    run(2);
    EXPECT_EQ(viaBase.updates, 0);
    go.setActive(true);
    run(2);
    EXPECT_EQ(viaBase.updates, 2);
    EXPECT_EQ(late.lates, 2);
}

TEST_F(ObjectStoreTest, DestroyNonPersistentKeepsPersistentRootsAndTheirChildren) {
    GameObject& keep = store().create("keep");
    keep.setPersistent(true);
    // The child is never marked persistent itself. It counts as persistent because its root is.
    GameObject& keptChild = store().create("keptChild", &keep);
    GameObject& gone = store().create("gone");
    const ObjectHandle hg = gone.handle();
    EXPECT_TRUE(keptChild.persistent());
    EXPECT_FALSE(gone.persistent());
    store().destroyNonPersistent();
    // Frees what is marked at once, so the handle can be tested without running a frame.
    store().destroyMarked();
    EXPECT_FALSE(hg.alive());
    EXPECT_TRUE(keptChild.handle().alive());
    EXPECT_THAT(store().roots(), ElementsAre(&keep));
}

// Creation, destruction, activation and moves between parents in random order over many frames:
// every live, started and active component updates exactly once per frame, a freed one never again,
// and each object's remembered activity agrees with its ancestors.
TEST_F(ObjectStoreTest, ChurnKeepsEveryLiveComponentUpdatingOncePerFrame) {
    struct Churn : Component {
        uint64_t lastUpdate = 0;
        int repeats = 0;
        void update() override {
            const uint64_t f = coretest::frameNumber();
            // Meeting the same frame number twice means a second update within one frame.
            if (f == lastUpdate) ++repeats;
            lastUpdate = f;
        }
    };
    // The fixed seed gives the same sequence of changes on each run, so a failing frame can be
    // reproduced.
    Random rng(11);
    std::vector<ObjectHandle> live;
    for (int frame = 0; frame < 300; ++frame) {
        // Indexing live by range() relies on its upper bound being left out, so this makes 0 to 5
        // objects, and the inner loop adds 1 or 2 components to each.
        for (int n = rng.range(0, 6); n > 0; --n) {
            // Parents are picked before this frame's destructions, and those of the last frame
            // have been removed from live, so a new object is never put under a marked one.
            GameObject* parent = !live.empty() && rng.value() < 0.5f
                                     ? live[size_t(rng.range(0, int(live.size())))].get()
                                     : nullptr;
            GameObject& go = store().create("o", parent);
            for (int c = rng.range(1, 3); c > 0; --c) go.add<Churn>();
            if (rng.value() < 0.2f) go.setActive(false);
            live.push_back(go.handle());
        }
        // May pick an object twice, or one already marked with its parent. Both are allowed and
        // must not upset the count checked after the frame.
        for (int n = rng.range(0, 4); n > 0 && !live.empty(); --n)
            if (GameObject* o = live[size_t(rng.range(0, int(live.size())))].get()) destroy(*o);
        // Checked after each kind of change, so one that leaves the remembered activity stale shows.
        auto activityAgrees = [&] {
            for (ObjectHandle h : live)
                if (const GameObject* o = h.get()) {
                    bool walked = true;
                    // Works the answer out from scratch: one inactive ancestor, or the object's
                    // own flag, is enough to make it false.
                    for (const GameObject* a = o; a; a = a->parent()) walked = walked && a->activeSelf();
                    if (o->activeInHierarchy() != walked) return false;
                }
            return true;
        };
        ASSERT_TRUE(activityAgrees()) << "frame " << frame << ", after creating and destroying";
        if (!live.empty()) {
            if (GameObject* o = live[size_t(rng.range(0, int(live.size())))].get())
                o->setActive(!o->activeSelf());
        }
        ASSERT_TRUE(activityAgrees()) << "frame " << frame << ", after an activity change";
        if (live.size() > 1) {
            GameObject* o = live[size_t(rng.range(0, int(live.size())))].get();
            GameObject* to = live[size_t(rng.range(0, int(live.size())))].get();
            // Moving o below itself would close a loop in the hierarchy. With o the parent of to,
            // the walk up from to meets o and the move is skipped; o equal to to is caught at the
            // first step.
            auto under = [](GameObject* a, GameObject* b) {  // whether a is b or below it
                for (; a; a = a->parent())
                    if (a == b) return true;
                return false;
            };
            if (o && to && !o->destroying() && !to->destroying() && !under(to, o))
                o->setParent(rng.value() < 0.3f ? nullptr : to);
        }
        ASSERT_TRUE(activityAgrees()) << "frame " << frame << ", after a move to another parent";

        run();

        // Drops the handles of freed objects, including children that went with their parent. What
        // is left must match the store's count exactly, so a leaked object or one freed by mistake
        // shows here.
        std::erase_if(live, [](ObjectHandle h) { return !h.alive(); });
        ASSERT_EQ(store().objectCount(), live.size());
        for (ObjectHandle h : live)
            for (auto& c : h.get()->components()) {
                // The cast holds because this test adds no other component type.
                auto& churn = static_cast<Churn&>(*c);
                ASSERT_EQ(churn.repeats, 0);
                // Objects hidden since creation have not started and inactive ones owe no update,
                // so both are left out. For the rest, the frame number proves at least one update
                // and zero repeats proves no more than one.
                if (churn.started() && churn.isActiveAndEnabled()) {
                    ASSERT_EQ(churn.lastUpdate, coretest::frameNumber()) << "frame " << frame;
                }
            }
    }
}

// The frame steps skip components that ignore them; the rest run in creation order, once a frame,
// joined by components made during a step from the next frame on, and never after being freed, whether
// or not they were still walked by a step when freed.
TEST_F(ObjectStoreTest, StepsRunInCreationOrderAndSkipComponentsThatIgnoreThem) {
    std::vector<std::string> log;
    auto logger = [&](GameObject& go, const std::string& name) -> Logger& {
        Logger& l = go.add<Logger>();
        l.log = &log;
        l.name = name;
        return l;
    };
    GameObject& a = store().create("a");
    logger(a, "a");
    GameObject& quiet = store().create("quiet");
    quiet.add<Other>();
    GameObject& b = store().create("b");
    Logger& bl = logger(b, "b");
    GameObject& called = store().create("called by hand");
    called.add<Other>().update();  // quiet from now on, before any frame step saw it
    bool made = false;
    bl.onUpdate = [&] {
        // b updates each frame, so without this flag it would make another c every time.
        if (made) return;
        made = true;
        logger(store().create("c"), "c");
    };
    run();
    // All updates come before the first late update. c was made during b's update and takes no
    // step in this frame, not even the late one.
    EXPECT_THAT(log, ElementsAre("a", "b", "a'", "b'"));
    log.clear();
    run();
    EXPECT_THAT(log, ElementsAre("a", "b", "c", "a'", "b'", "c'"));
    destroy(a);
    destroy(quiet);
    destroy(called);
    // The objects are freed during this frame, and what they may still log in it is not of
    // interest, so the log is cleared before the frame that is checked.
    run();
    log.clear();
    run();
    EXPECT_THAT(log, ElementsAre("b", "c", "b'", "c'"));
}

// Started components of hidden objects are set apart from the frame steps (a scene keeps many hidden
// objects); shown again, before a frame or by a step within it, they take their steps in creation order
// as if they had never left: made after the component that showed them, in the same pass; made before
// it, from the next pass on.
TEST_F(ObjectStoreTest, ComponentsOfHiddenObjectsComeBackInTheirPlaces) {
    struct Case {
        const char* what;
        bool byStep;       // shown by s's update, else before the frame
        bool viaParent;    // h2 is hidden through its parent, which is the one shown
        bool hiddenAgain;  // h1 is hidden again before its turn
        // The expected logs of the frame in which the objects are shown and of the one after it.
        std::vector<std::string> first, second;
    };
    const std::vector<std::string> all{"a", "h1", "s", "h2", "b", "a'", "h1'", "s'", "h2'", "b'"};
    // When s shows both during its update, the turn of h1 has already passed, so h1 is missing
    // from the updates but present as h1' in the late pass. h2 comes after s and still updates in
    // the same pass.
    const Case cases[] = {
        {"shown before the frame", false, false, false, all, all},
        {"shown by a step", true, false, false, {"a", "s", "h2", "b", "a'", "h1'", "s'", "h2'", "b'"}, all},
        {"shown by a step through a parent",
         true,
         true,
         false,
         {"a", "s", "h2", "b", "a'", "h1'", "s'", "h2'", "b'"},
         all},
        {"shown and hidden again",
         false,
         false,
         true,
         {"a", "s", "h2", "b", "a'", "s'", "h2'", "b'"},
         {"a", "s", "h2", "b", "a'", "s'", "h2'", "b'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> log;
        std::vector<GameObject*> made;
        auto logger = [&](const std::string& name, GameObject* parent = nullptr) -> Logger& {
            GameObject& go = store().create(name, parent);
            // Only roots are collected, since destroying parent takes a child h2 with it.
            if (!parent) made.push_back(&go);
            Logger& l = go.add<Logger>();
            l.log = &log;
            l.name = name;
            return l;
        };
        // Has no component, so it never shows in the log. It exists in each case, which keeps the
        // creation order the same whether or not h2 hangs below it.
        GameObject& parent = store().create("parent");
        made.push_back(&parent);
        logger("a");
        Logger& h1 = logger("h1");
        Logger& s = logger("s");
        Logger& h2 = logger("h2", c.viaParent ? &parent : nullptr);
        logger("b");
        run();  // all started
        h1.gameObject().setActive(false);
        (c.viaParent ? parent : h2.gameObject()).setActive(false);
        // Runs with both hidden, so they are out of the steps before being shown again.
        run(2);
        auto show = [&] {
            h1.gameObject().setActive(true);
            (c.viaParent ? parent : h2.gameObject()).setActive(true);
            // h1 ends up hidden without a frame in between, so it must be absent from both logs,
            // while h2 comes back as usual.
            if (c.hiddenAgain) h1.gameObject().setActive(false);
        };
        if (c.byStep)
            s.onUpdate = [&] {
                show();
                s.onUpdate = nullptr;
            };
        else
            show();
        log.clear();
        run();
        EXPECT_EQ(log, c.first);
        log.clear();
        run();
        EXPECT_EQ(log, c.second);
        // The cases share one engine, so the objects are freed before the next case. It also has
        // to happen before log goes out of scope, as the loggers point to it.
        for (GameObject* o : made) destroy(*o);
        run();
    }
}

TEST_F(ObjectStoreTest, EngineTeardownRunsDestroyStepsOfWokenComponents) {
    int destroys = 0;
    store().create("a").add<Tally>().destroys = &destroys;
    store().create("b", store().findRoot("a")).add<Tally>().destroys = &destroys;
    // No frame has run, so the components are awake but never started. Being woken is enough for
    // the destroy step to be owed, for the child as for its parent.
    engine_.reset();
    EXPECT_EQ(destroys, 2);
}

}  // namespace
