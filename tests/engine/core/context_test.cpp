// The game context: which one is current on a thread, what it owns, and the order its teardown runs in.
#include "engine/core/context.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/scene/game_object.hpp"

namespace {

using namespace engine;
using ::testing::ElementsAre;

// Checks that contexts nest per thread, hold states made on demand and tear down in a fixed order.
// The state destructors and Witness append to the vector g_teardown points at, so the order of its
// entries is the order of destruction. The pointer has to be set before a Context holding those
// types dies. The other tests compare the address context() gives as contexts, scopes and threads
// come and go.
std::vector<std::string>* g_teardown = nullptr;

struct Counter {
    int value = 0;
};
struct FirstState {
    ~FirstState() { g_teardown->push_back("first state"); }
};
struct SecondState {
    ~SecondState() { g_teardown->push_back("second state"); }
};
// Reaches a state of its game while it is destroyed, as render and UI components do.
class Witness : public Component {
public:
    void onDestroy() override {
        // The number tells the original Counter from a new one: the test stores 9, while a Counter
        // made afresh would read 0.
        g_teardown->push_back("object sees counter " + std::to_string(context().state<Counter>().value));
    }
};

TEST(Context, AStateIsMadeOnFirstUseAndIsOneObjectPerGame) {
    Context a;
    Counter& first = a.state<Counter>();
    first.value = 4;
    EXPECT_EQ(&a.state<Counter>(), &first);
    Context b;
    EXPECT_EQ(b.state<Counter>().value, 0) << "the other game starts clean";
    EXPECT_EQ(a.state<Counter>().value, 4);
}

TEST(Context, TeardownDestroysObjectsWhileStatesLiveThenStatesLastMadeFirst) {
    std::vector<std::string> teardown;
    g_teardown = &teardown;
    {
        // The inner block ends the context while the vector is still alive and g_teardown still
        // points at it.
        Context c;
        c.state<FirstState>();
        c.state<SecondState>();
        c.state<Counter>().value = 9;
        c.objects().create("witness").add<Witness>();
    }
    // FirstState was made before SecondState, so it goes after it.
    EXPECT_THAT(teardown, ElementsAre("object sees counter 9", "second state", "first state"));
    g_teardown = nullptr;
}

TEST(Context, TheNewestIsCurrentAndTheOneBeforeComesBackWhenItGoes) {
    EXPECT_FALSE(hasContext());
    Context outer;
    EXPECT_EQ(&context(), &outer);
    {
        Context inner;
        EXPECT_EQ(&context(), &inner);
        {
            // The scope makes an older context current without creating one, and inner returns
            // when it ends.
            ContextScope scope(outer);
            EXPECT_EQ(&context(), &outer);
        }
        EXPECT_EQ(&context(), &inner);
    }
    EXPECT_EQ(&context(), &outer);
}

TEST(Context, DestroyedOutOfOrderTheThreadNeverPointsAtAGoneContext) {
    auto first = std::make_unique<Context>();
    auto second = std::make_unique<Context>();
    auto third = std::make_unique<Context>();
    first.reset();  // unlinked from the middle of the chain
    EXPECT_EQ(&context(), third.get());
    third.reset();
    // The chain now steps from third straight to second, since first was unlinked earlier.
    EXPECT_EQ(&context(), second.get());
    second.reset();
    EXPECT_FALSE(hasContext());
}

TEST(Context, EachThreadHasItsOwn) {
    Context mine;
    mine.state<Counter>().value = 1;
    bool otherHadNone = false;
    int otherValue = -1;
    std::thread t([&] {
        // Read before theirs is made, since from then on this thread has a context.
        otherHadNone = !hasContext();
        Context theirs;
        theirs.state<Counter>().value = 2;
        otherValue = context().state<Counter>().value;
    });
    t.join();
    EXPECT_TRUE(otherHadNone);
    EXPECT_EQ(otherValue, 2);
    EXPECT_EQ(context().state<Counter>().value, 1);
}

TEST(Context, AHandleOfOneGameDoesNotResolveInAnother) {
    Context a;
    GameObject& made = a.objects().create("in a");
    const ObjectHandle handle = made.handle();
    EXPECT_EQ(handle.get(), &made);
    Context b;
    // Gives b an object of its own, so the null below does not come merely from an empty game.
    b.objects().create("in b");
    EXPECT_EQ(handle.get(), nullptr) << "b is current";
    ContextScope scope(a);
    EXPECT_EQ(handle.get(), &made);
}

TEST(Context, AnEngineRunsItsFramesInItsOwnContext) {
    Engine first(EngineConfig{}, std::make_unique<HeadlessBackend>());
    Engine second(EngineConfig{}, std::make_unique<HeadlessBackend>());
    first.runFrame();
    first.runFrame();
    second.runFrame();
    EXPECT_EQ(first.clock().frameCount, 2u);
    EXPECT_EQ(second.clock().frameCount, 1u);
    // second was built last and is current, so each first.runFrame() had to put it back.
    EXPECT_EQ(&context(), &second.context()) << "a frame leaves the current context as it found it";
}

}  // namespace
