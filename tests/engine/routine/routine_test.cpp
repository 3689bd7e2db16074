// Routines: run to the first wait at once, resume a frame later or when the frame clock has passed,
// and end with their object.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "support/engine_support.hpp"

namespace {

using namespace engine;
using coretest::frameNumber;
using ::testing::ElementsAre;

// Lets a test body act as component code: a hook receives the Host it runs on, so it can start a
// routine there without capturing it. A hook left empty is skipped, because calling an empty
// std::function would throw.
struct Host : Component {
    std::function<void(Host&)> onStart, onUpdate, onLateUpdate;
    void start() override {
        if (onStart) onStart(*this);
    }
    void update() override {
        if (onUpdate) onUpdate(*this);
    }
    void lateUpdate() override {
        if (onLateUpdate) onLateUpdate(*this);
    }
};

// Notes the frame it runs in, then after each of `waits` single-frame waits.
Routine frameSteps(std::vector<uint64_t>* at, int waits) {
    // Everything up to the first co_await runs inside the starting call, so the list ends up with
    // waits + 1 entries: started in frame 2 with three waits, it holds 2, 3, 4, 5. The vector must
    // outlive the routine, which keeps just a pointer to it.
    at->push_back(frameNumber());
    for (int i = 0; i < waits; ++i) {
        co_await nextFrame();
        at->push_back(frameNumber());
    }
}

Routine waitSeconds(double s, std::vector<uint64_t>* frames, std::vector<double>* times) {
    co_await seconds(s);
    frames->push_back(frameNumber());
    times->push_back(engine::clock().time);
}

// Takes the callback by value, so the coroutine frame owns a copy that survives the wait; a
// reference to the caller's temporary would dangle by the time it is called.
Routine afterAFrame(Host* h, std::function<void(Host&)> then) {
    co_await nextFrame();
    then(*h);
}

// The destructor is the signal: destroying a suspended coroutine destroys its locals, so the flag
// turns true when the frame is freed, without the routine having to finish.
struct SetOnExit {
    bool* flag;
    ~SetOnExit() { *flag = true; }
};

// The loop has no exit, so the guard fires when the suspended routine is destroyed from outside.
// The first pass up to the wait is not counted: after two resumed frames *resumes is 2.
Routine forever(int* resumes, bool* frameFreed, bool bySeconds) {
    SetOnExit guard{frameFreed};
    for (;;) {
        if (bySeconds)
            co_await seconds(0.05);
        else
            co_await nextFrame();
        ++*resumes;
    }
}

class RoutineTest : public ::testing::Test {
protected:
    void SetUp() override { engine_ = coretest::makeEngine(dir_.path()); }
    Host& host() {
        if (!host_) host_ = &engine_->objects().create("host").add<Host>();
        return *host_;
    }
    void run(int frames) { coretest::runFrames(*engine_, frames); }

    // Declared before engine_ so that it is destroyed after it: members go in reverse order, and
    // the engine was given this directory's path.
    coretest::ScratchDir dir_;
    std::unique_ptr<Engine> engine_;
    Host* host_ = nullptr;
};

TEST_F(RoutineTest, RunsToItsFirstWaitWhenStartedAndIsDroppedWhenDone) {
    std::vector<uint64_t> at;
    host().startRoutine(frameSteps(&at, 1));
    EXPECT_THAT(at, ElementsAre(0u));
    EXPECT_EQ(engine_->routines().count(), 1u);
    run(1);
    EXPECT_THAT(at, ElementsAre(0u, 1u));
    EXPECT_EQ(engine_->routines().count(), 0u);

    host().startRoutine(frameSteps(&at, 0));
    EXPECT_EQ(engine_->routines().count(), 0u) << "a routine with no wait finishes inside startRoutine";
}

TEST_F(RoutineTest, EachSingleFrameWaitResumesInTheNextFrame) {
    std::vector<uint64_t> at;
    host().onUpdate = [&](Host& h) {
        if (frameNumber() == 2) h.startRoutine(frameSteps(&at, 3));
    };
    run(6);
    EXPECT_THAT(at, ElementsAre(2u, 3u, 4u, 5u));
}

enum class StartedIn {
    BeforeFirstFrame,
    Start,
    Update,
    LateUpdate,
    TweenCompletion,
    QueuedWork,
    AnotherRoutine
};

class RoutineStartedIn : public RoutineTest, public ::testing::WithParamInterface<StartedIn> {};

// The starting frame differs between cases, so the check is relative to the first entry. In the
// Update case the list is 1, 2, 3: started in frame 1, then one resume in each of the next two
// frames.
TEST_P(RoutineStartedIn, FirstResumesInTheFollowingFrame) {
    std::vector<uint64_t> at;
    auto begin = [&at](Host& h) { h.startRoutine(frameSteps(&at, 2)); };
    Host& h = host();
    const ObjectHandle owner = h.gameObject().handle();
    switch (GetParam()) {
        case StartedIn::BeforeFirstFrame:
            begin(h);
            break;
        case StartedIn::Start:
            h.onStart = begin;
            break;
        case StartedIn::Update:
            h.onUpdate = [begin](Host& x) {
                if (frameNumber() == 1) begin(x);
            };
            break;
        case StartedIn::LateUpdate:
            h.onLateUpdate = [begin](Host& x) {
                if (frameNumber() == 1) begin(x);
            };
            break;
        case StartedIn::TweenCompletion:
            tweens().delayedCall(owner, 0.0f, [begin, &h] { begin(h); });
            break;
        case StartedIn::QueuedWork:
            h.onUpdate = [begin](Host& x) {
                if (frameNumber() == 1) rx::mainThreadQueue().post([begin, &x] { begin(x); });
            };
            break;
        case StartedIn::AnotherRoutine:
            // Starts the second routine while the first is being resumed, so a routine is added in
            // the middle of routine processing.
            h.startRoutine(afterAFrame(&h, begin));
            break;
    }
    // Queued work needs all four frames: posted in frame 1, it starts the routine in frame 2,
    // which then resumes in 3 and 4.
    run(4);
    ASSERT_FALSE(at.empty());
    const uint64_t first = at.front();
    EXPECT_THAT(at, ElementsAre(first, first + 1, first + 2));
}

std::string nameStartedIn(const ::testing::TestParamInfo<StartedIn>& info) {
    // Indexed by the enumerator's value, so the strings must stay in the order of StartedIn.
    static const char* const names[] = {"BeforeFirstFrame", "Start",      "Update",        "LateUpdate",
                                        "TweenCompletion",  "QueuedWork", "AnotherRoutine"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Steps, RoutineStartedIn,
                         ::testing::Values(StartedIn::BeforeFirstFrame, StartedIn::Start, StartedIn::Update,
                                           StartedIn::LateUpdate, StartedIn::TweenCompletion,
                                           StartedIn::QueuedWork, StartedIn::AnotherRoutine),
                         nameStartedIn);

struct SecondsCase {
    uint64_t startFrame;
    double seconds;
    uint64_t resumeFrame;
};

class RoutineSeconds : public RoutineTest, public ::testing::WithParamInterface<SecondsCase> {};

TEST_P(RoutineSeconds, ResumeInTheFirstFrameWhoseClockHasPassedTheWait) {
    const SecondsCase c = GetParam();
    std::vector<uint64_t> frames;
    std::vector<double> times;
    double startTime = -1.0;
    host().onUpdate = [&](Host& h) {
        if (frameNumber() == c.startFrame) {
            startTime = engine::clock().time;
            h.startRoutine(waitSeconds(c.seconds, &frames, &times));
        }
    };
    for (uint64_t f = 1; f < c.resumeFrame; ++f) engine_->runFrame();
    // front() is evaluated just on failure, when the list is known to have an element.
    EXPECT_TRUE(frames.empty()) << "resumed early, in frame " << frames.front();
    run(1);
    ASSERT_THAT(frames, ElementsAre(c.resumeFrame));
    EXPECT_GE(times[0], startTime + c.seconds);
    run(3);
    EXPECT_EQ(frames.size(), 1u);
    EXPECT_EQ(engine_->routines().count(), 0u);
}

// With 60 frames a second, 0.11 s is 6.6 frames, so a wait begun in frame 1 ends 7 frames later,
// in 8. Half a frame (1/120 s) rounds up to one, and a full second takes exactly 60, from 1 to 61.
INSTANTIATE_TEST_SUITE_P(Waits, RoutineSeconds,
                         ::testing::Values(SecondsCase{1, 0.11, 8}, SecondsCase{3, 0.21, 16},
                                           SecondsCase{2, 1.0 / 120.0, 3}, SecondsCase{1, 1.0, 61}));

class RoutineOwnerDestroyed : public RoutineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RoutineOwnerDestroyed, StopsResumingAndFreesTheRoutineAtTheEndOfThatFrame) {
    int resumes = 0;
    bool freed = false;
    Host& h = host();
    h.startRoutine(forever(&resumes, &freed, GetParam()));
    h.onUpdate = [](Host& x) {
        if (frameNumber() == 4) destroy(x.gameObject());
    };
    run(4);
    EXPECT_TRUE(freed);
    EXPECT_EQ(engine_->routines().count(), 0u);
    const int atDestroy = resumes;
    run(10);
    EXPECT_EQ(resumes, atDestroy);
}

INSTANTIATE_TEST_SUITE_P(WaitKinds, RoutineOwnerDestroyed, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "WaitingSeconds" : "WaitingAFrame");
                         });

TEST_F(RoutineTest, EngineTeardownFreesWaitingRoutines) {
    int resumes = 0;
    bool freed = false;
    host().startRoutine(forever(&resumes, &freed, false));
    run(2);
    EXPECT_EQ(resumes, 2);
    // Done inside the body because the guard writes to the local flag; left to the fixture's
    // destructor, the write would come after that local is gone.
    engine_.reset();
    EXPECT_TRUE(freed);
}

}  // namespace
