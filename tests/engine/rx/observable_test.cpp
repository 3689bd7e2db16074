// Observables: synchronous and later delivery, disposal, finally, delay on the frame loop, and the
// main-thread queue.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.hpp"
#include "support/engine_support.hpp"

namespace {

using namespace engine;
using coretest::frameNumber;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What one subscriber saw, in order: "next:V", "error:E", "completed".
struct Seen {
    std::vector<std::string> events;
    // The handlers capture this, so a Seen must stay in place and outlive delivery. Dropping the
    // returned Subscription does not cancel it: several tests ignore it and still expect a value
    // set later.
    template <class T>
    rx::Subscription subscribe(const rx::Observable<T>& o) {
        return o.subscribe([this](const T& v) { events.push_back("next:" + std::to_string(v)); },
                           [this](const std::string& e) { events.push_back("error:" + e); },
                           [this] { events.push_back("completed"); });
    }
};

// A producer receives the observer and a liveness flag; this one checks both the flag and the
// handler before calling. It reports the error and stops there, without completing.
rx::Observable<int> failing(std::string message) {
    return rx::Observable<int>([message](auto obs, auto alive) {
        if (*alive && obs->onError) obs->onError(message);
    });
}

TEST(Observable, JustDeliversItsValueAndCompletesDuringSubscribe) {
    Seen s;
    auto sub = s.subscribe(rx::Observable<int>::just(7));
    EXPECT_THAT(s.events, ElementsAre("next:7", "completed"));
    sub.dispose();
    sub.dispose();
    EXPECT_TRUE(sub.disposed());
}

TEST(Observable, EachSubscriptionRunsTheProducerAgain) {
    int runs = 0;
    // The counter lives outside the producer, so a result shared between subscribers would show as
    // 1 twice instead of 1 and 2.
    rx::Observable<int> cold([&runs](auto obs, auto) { obs->onNext(++runs); });
    Seen a, b;
    a.subscribe(cold);
    b.subscribe(cold);
    EXPECT_THAT(a.events, ElementsAre("next:1"));
    EXPECT_THAT(b.events, ElementsAre("next:2"));
}

TEST(AsyncValue, DeliversLaterToEarlierSubscribersAndAtOnceToLaterOnes) {
    rx::AsyncValue<int> value;
    Seen early, late;
    early.subscribe(value.observable());
    EXPECT_THAT(early.events, IsEmpty());
    EXPECT_FALSE(value.has());

    value.set(5);
    EXPECT_THAT(early.events, ElementsAre("next:5", "completed"));
    late.subscribe(value.observable());
    EXPECT_THAT(late.events, ElementsAre("next:5", "completed"));

    value.set(6);  // the first value stays
    EXPECT_THAT(early.events, ElementsAre("next:5", "completed"));
    // The earlier subscribers have completed and could not show a replaced value; a fresh one
    // proves that 5 is what is stored.
    Seen later;
    later.subscribe(value.observable());
    EXPECT_THAT(later.events, ElementsAre("next:5", "completed"));
}

TEST(AsyncValue, DisposedSubscriberGetsNothingWhileOthersStillDo) {
    rx::AsyncValue<int> value;
    Seen gone, kept;
    auto sub = gone.subscribe(value.observable());
    kept.subscribe(value.observable());
    sub.dispose();
    value.set(1);
    EXPECT_THAT(gone.events, IsEmpty());
    EXPECT_THAT(kept.events, ElementsAre("next:1", "completed"));
}

TEST(AsyncValue, SubscriberAddedWhileTheValueIsDeliveredGetsItToo) {
    rx::AsyncValue<int> value;
    Seen inner;
    // Subscribing from inside delivery must yield the value exactly once: neither missed because
    // delivery is already under way, nor repeated by both the delivery and the stored value.
    value.observable().subscribe([&](int) { inner.subscribe(value.observable()); });
    value.set(3);
    EXPECT_THAT(inner.events, ElementsAre("next:3", "completed"));
}

TEST(Finally, RunsOnceAfterCompletion) {
    int runs = 0;
    Seen s;
    s.subscribe(rx::Observable<int>::just(1).finally([&] {
        ++runs;
        s.events.push_back("finally");
    }));
    EXPECT_THAT(s.events, ElementsAre("next:1", "completed", "finally"));
    EXPECT_EQ(runs, 1);
}

TEST(Finally, RunsOnceAfterAnError) {
    int runs = 0;
    Seen s;
    s.subscribe(failing("boom").finally([&] { ++runs; }));
    EXPECT_THAT(s.events, ElementsAre("error:boom"));
    EXPECT_EQ(runs, 1);
}

TEST(Finally, RunsOnceWhenTheSourceBothFailsAndCompletes) {
    int runs = 0;
    // Breaks the usual rule of a single ending on purpose, with three endings in a row. Just the
    // callback count is checked; which of the events get through is left open.
    rx::Observable<int> messy([](auto obs, auto) {
        obs->onError("e");
        obs->onCompleted();
        obs->onCompleted();
    });
    Seen s;
    s.subscribe(messy.finally([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
}

TEST(Finally, WaitsForALaterValue) {
    rx::AsyncValue<int> value;
    int runs = 0;
    Seen s;
    s.subscribe(value.observable().finally([&] { ++runs; }));
    EXPECT_EQ(runs, 0);
    value.set(2);
    EXPECT_EQ(runs, 1);
    EXPECT_THAT(s.events, ElementsAre("next:2", "completed"));
}

TEST(Finally, RunsOnceWhenDisposedBeforeTheValueAndNotAgainWhenItComes) {
    rx::AsyncValue<int> value;
    int runs = 0;
    Seen s;
    auto sub = s.subscribe(value.observable().finally([&] { ++runs; }));
    // Disposal counts as an ending, so the callback runs inside dispose() without waiting for the
    // value. The set and the second dispose that follow must neither run it again nor deliver.
    sub.dispose();
    EXPECT_EQ(runs, 1);
    value.set(2);
    sub.dispose();
    EXPECT_EQ(runs, 1);
    EXPECT_THAT(s.events, IsEmpty());
}

TEST(Finally, DisposeAfterCompletionDoesNotRunItAgain) {
    int runs = 0;
    auto sub = rx::Observable<int>::just(1).finally([&] { ++runs; }).subscribe([](int) {});
    sub.dispose();
    EXPECT_EQ(runs, 1);
}

TEST(Finally, DisposingOneSubscriptionLeavesTheOthersRunning) {
    rx::AsyncValue<int> value;
    int runs = 0;
    // One chain, two subscriptions, and a callback run for each: the first comes from disposing
    // a's, the second from b's completing at set(3).
    auto chain = value.observable().finally([&] { ++runs; });
    Seen a, b;
    auto subA = a.subscribe(chain);
    b.subscribe(chain);
    subA.dispose();
    EXPECT_EQ(runs, 1);
    value.set(3);
    EXPECT_EQ(runs, 2);
    EXPECT_THAT(a.events, IsEmpty());
    EXPECT_THAT(b.events, ElementsAre("next:3", "completed"));
}

class DelayOnFrames : public ::testing::Test {
protected:
    void SetUp() override {
        engine_ = coretest::makeEngine(dir_.path());
        owner_ = engine_->objects().create("owner").handle();
    }
    // Adapts the tween system to the (seconds, callback) form that delay takes. The handle is
    // copied into the closure, so the closure does not depend on the fixture, and the calls are
    // tied to the owner object: nothing is delivered once that is destroyed.
    std::function<void(double, std::function<void()>)> scheduler() const {
        const ObjectHandle h = owner_;
        return [h](double s, std::function<void()> f) { engine::tweens().delayedCall(h, float(s), f); };
    }
    void run(int frames) { coretest::runFrames(*engine_, frames); }

    coretest::ScratchDir dir_;
    std::unique_ptr<Engine> engine_;
    ObjectHandle owner_;
};

TEST_F(DelayOnFrames, DefersDeliveryByTheDelayInOrder) {
    Seen s;
    std::vector<uint64_t> frames;
    // At 60 frames a second 0.105 s is 6.3 frames, so a delay begun in frame 0 ends in frame 7:
    // nothing after six frames, value and completion after one more. The finally callback is
    // deferred along with them.
    s.subscribe(rx::Observable<int>::just(4).delay(0.105, scheduler()).finally([&] {
        frames.push_back(frameNumber());
    }));
    EXPECT_THAT(s.events, IsEmpty());
    run(6);
    EXPECT_THAT(s.events, IsEmpty());
    run(1);
    EXPECT_THAT(s.events, ElementsAre("next:4", "completed"));
    EXPECT_THAT(frames, ElementsAre(7u));
}

TEST_F(DelayOnFrames, DefersErrorsToo) {
    Seen s;
    s.subscribe(failing("late").delay(0.05, scheduler()));
    EXPECT_THAT(s.events, IsEmpty());
    run(10);
    EXPECT_THAT(s.events, ElementsAre("error:late"));
}

TEST_F(DelayOnFrames, DisposedBeforeTheDelayEndsDeliversNothing) {
    Seen s;
    int finallyRuns = 0;
    auto sub =
        s.subscribe(rx::Observable<int>::just(4).delay(0.1, scheduler()).finally([&] { ++finallyRuns; }));
    run(2);
    sub.dispose();
    EXPECT_EQ(finallyRuns, 1);
    run(20);
    EXPECT_THAT(s.events, IsEmpty());
    EXPECT_EQ(finallyRuns, 1);
}

TEST_F(DelayOnFrames, DelayOfADestroyedOwnerNeverDelivers) {
    Seen s;
    s.subscribe(rx::Observable<int>::just(4).delay(0.1, scheduler()));
    // The subscription itself stays undisposed; losing the owner alone has to stop the delivery.
    destroy(*owner_.get());
    run(20);
    EXPECT_THAT(s.events, IsEmpty());
}

struct Poster : Component {
    std::function<void()> onUpdate, onLateUpdate;
    void update() override {
        if (onUpdate) onUpdate();
    }
    void lateUpdate() override {
        if (onLateUpdate) onLateUpdate();
    }
};

enum class PostedFrom { Update, Routine, TweenCompletion, QueuedWork, LateUpdate };

class MainThreadQueueFrames : public DelayOnFrames, public ::testing::WithParamInterface<PostedFrom> {};

Routine postAfterAFrame(std::function<void()> post) {
    co_await nextFrame();
    post();
}

// Work posted at any point of frame 2 runs in frame 3, never in 2 or 4.
TEST_P(MainThreadQueueFrames, WorkPostedDuringAFrameRunsInTheNextOne) {
    std::vector<uint64_t> ranIn;
    // Records the distance between posting and running, not a frame number, so the expected result
    // is 1 whichever frame a case posts in.
    auto post = [&ranIn] {
        const uint64_t postedIn = frameNumber();
        rx::mainThreadQueue().post([&ranIn, postedIn] { ranIn.push_back(frameNumber() - postedIn); });
    };
    Poster& p = engine_->objects().create("poster").add<Poster>();
    auto inFrame2 = [post] {
        if (frameNumber() == 2) post();
    };
    // Frame 1 is over before the case is set up, so a routine started below resumes in frame 2,
    // the same frame the update hooks wait for.
    run(1);
    switch (GetParam()) {
        case PostedFrom::Update:
            p.onUpdate = inFrame2;
            break;
        case PostedFrom::LateUpdate:
            p.onLateUpdate = inFrame2;
            break;
        case PostedFrom::Routine:
            p.startRoutine(postAfterAFrame(post));
            break;
        case PostedFrom::TweenCompletion:
            tweens().delayedCall(p.gameObject().handle(), 0.0f, post);
            break;
        case PostedFrom::QueuedWork:
            // post is itself the queued item, so it adds to the queue while the queue is being
            // run.
            rx::mainThreadQueue().post(post);
            break;
    }
    run(1);
    EXPECT_THAT(ranIn, IsEmpty());
    run(3);
    EXPECT_THAT(ranIn, ElementsAre(1u));
}

std::string namePostedFrom(const ::testing::TestParamInfo<PostedFrom>& info) {
    // In the order of PostedFrom, whose values are the indices.
    static const char* const names[] = {"Update", "Routine", "TweenCompletion", "QueuedWork", "LateUpdate"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Points, MainThreadQueueFrames,
                         ::testing::Values(PostedFrom::Update, PostedFrom::Routine,
                                           PostedFrom::TweenCompletion, PostedFrom::QueuedWork,
                                           PostedFrom::LateUpdate),
                         namePostedFrom);

TEST_F(DelayOnFrames, QueueRunsWorkFromOtherThreadsOnTheMainThreadInOrder) {
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<int> order;
    bool allOnMain = true;
    constexpr int kCount = 200;
    // Other threads have no game of their own: they post to the queue the main thread hands them.
    rx::MainThreadQueue& queue = rx::mainThreadQueue();
    // Captures the test's locals by reference, so the thread must be joined before they go. order
    // and allOnMain need no lock, as the producer just posts the closures that touch them and does
    // not run them.
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i)
            queue.post([&, i] {
                allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
                order.push_back(i);
            });
    });
    run(50);  // frames run while the other thread posts
    producer.join();
    // Picks up what was posted after the last of the fifty frames; there is a second frame because
    // work waits for the run after the one that first finds it.
    run(2);
    ASSERT_EQ(order.size(), size_t(kCount));
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(order[i], i);
    EXPECT_TRUE(allOnMain);
    EXPECT_EQ(engine_->queue().pending(), 0u);
}

// New work sits out one run, because a run executes what was already waiting when the previous one
// happened: here the first executes nothing, and the second executes the item and empties the
// queue.
TEST(MainThreadQueue, StandaloneRunTakesWorkWaitingAtThePreviousRun) {
    rx::MainThreadQueue q;
    std::vector<int> ran;
    q.post([&] { ran.push_back(1); });
    EXPECT_EQ(q.pending(), 1u);
    q.run();
    EXPECT_THAT(ran, IsEmpty());
    q.run();
    EXPECT_THAT(ran, ElementsAre(1));
    EXPECT_EQ(q.pending(), 0u);
}

}  // namespace
