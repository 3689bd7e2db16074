// The pipeline: injection and init order, removal points, request timing and error isolation.
#include "ecs/systems.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Runs pipelines of stub systems over a World and checks the order of their phases, what each one
// saw and what happened when one threw. One stub writes its name and phase to an injected log; the
// other calls a function given by the test. Except for the last, each test adds its systems and
// removal points in order, calls Init, which also injects, and then Run. The stubs keep raw
// pointers taken during injection, so the injected objects must outlive the runs.
struct Log {
    std::vector<std::string> lines;
};

struct Recorder : ecs::System {
    explicit Recorder(std::string name) : name_(std::move(name)) {}
    void Inject(ecs::Injector& in) override {
        log_ = in.get<Log>();
        // No test injects an int, so this lookup by type must give null.
        missing_ = in.get<int>();
        log_->lines.push_back(name_ + ".inject");
    }
    void Init() override { log_->lines.push_back(name_ + ".init"); }
    void Run() override { log_->lines.push_back(name_ + ".run"); }
    const char* Name() const override { return name_.c_str(); }

    std::string name_;
    Log* log_ = nullptr;
    // Starts non-null so that the null check in the test proves Inject overwrote it; the address
    // is never dereferenced.
    int* missing_ = reinterpret_cast<int*>(1);
};

TEST(Systems, InitInjectsEverySystemBeforeAnyInitRunsAndRunKeepsTheOrder) {
    ecs::World w;
    ecs::Systems systems(w);
    Log log;
    auto& a = systems.Add<Recorder>("a");
    systems.Add<Recorder>("b");
    systems.Inject(&log);
    systems.Init();
    systems.Run();
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"a.inject", "b.inject", "a.init", "b.init", "a.run", "b.run"}));
    EXPECT_EQ(a.log_, &log);
    EXPECT_EQ(a.missing_, nullptr);
    ASSERT_EQ(systems.Count(), 2u);
    EXPECT_STREQ(systems.At(1).Name(), "b");
    systems.Destroy();
    EXPECT_EQ(systems.Count(), 0u);
}

struct Hit {
    int damage;
};
struct Body {};

// Calls a function as its Run, so that each test builds the pipeline it needs.
struct Step : ecs::System {
    using Fn = std::function<void(ecs::World&)>;
    Step(const char* name, Fn fn) : name_(name), fn_(std::move(fn)) {}
    // Run dereferences this pointer, so Init, which triggers injection, has to come first.
    void Inject(ecs::Injector& in) override { world_ = &in.world(); }
    void Run() override { fn_(*world_); }
    const char* Name() const override { return name_; }
    const char* name_;
    Fn fn_;
    ecs::World* world_ = nullptr;
};

TEST(Systems, RemovalPointsDeleteOneFrameComponentsExactlyAtTheirPlace) {
    ecs::World w;
    ecs::Systems systems(w);
    ecs::Entity body = w.create();
    // Body keeps this entity alive once its Hit is gone, because losing the last component
    // destroys an entity.
    w.get<Body>(body);
    std::vector<size_t> seen;  // hits seen by each observer, in order
    auto observe = [&](ecs::World& world) { seen.push_back(world.filter<Hit>().size()); };
    systems.Add<Step>("raise", [&](ecs::World& world) {
        world.get<Hit>(body).damage = 3;
        world.get<Hit>(world.create()).damage = 1;  // an entity that is only the event
    });
    systems.Add<Step>("before", observe);
    systems.Add<Step>("consume", observe);
    // The removal point belongs to the system added just before it, here consume at index 2
    // counting from zero, which is why RemovalsAt(2) lists it and RemovalsAt(1) is empty.
    systems.OneFrame<Hit>("Hit");
    systems.Add<Step>("after", observe);
    systems.Init();
    systems.Run();
    // The first step makes two hits, both observers ahead of the removal point see them, and the
    // one behind sees none.
    EXPECT_EQ(seen, (std::vector<size_t>{2, 2, 0}));
    EXPECT_TRUE(body.alive());
    EXPECT_FALSE(w.has<Hit>(body));
    EXPECT_EQ(w.entityCount(), 1u);
    EXPECT_TRUE(systems.RemovalsAt(1).empty());
    EXPECT_EQ(systems.RemovalsAt(2), std::vector<std::string>{"Hit"});
}

TEST(Systems, ARequestIsServedInTheSameRunAheadOfItsConsumerAndInTheNextRunBehindIt) {
    for (bool producerAhead : {true, false}) {
        SCOPED_TRACE(producerAhead ? "ahead" : "behind");
        ecs::World w;
        ecs::Systems systems(w);
        bool raised = false;
        std::vector<int> served;  // requests served during each Run
        auto produce = [&](ecs::World& world) {
            if (!raised) world.get<Hit>(world.create()).damage = 5;
            raised = true;
        };
        auto consume = [&](ecs::World& world) {
            int n = 0;
            for (ecs::Entity e : world.filter<Hit>()) n += world.get<Hit>(e).damage == 5;
            served.push_back(n);
        };
        if (producerAhead) systems.Add<Step>("produce", produce);
        systems.Add<Step>("consume", consume);
        // Sits right behind the consumer in both orders. With the producer behind, the request is
        // raised after this point and survives into the second run, giving 0, 1, 0; with the
        // producer ahead, it is served and removed in the first, giving 1, 0, 0.
        systems.OneFrame<Hit>("Hit");
        if (!producerAhead) systems.Add<Step>("produce", produce);
        systems.Init();
        for (int i = 0; i < 3; ++i) systems.Run();
        EXPECT_EQ(served, producerAhead ? (std::vector<int>{1, 0, 0}) : (std::vector<int>{0, 1, 0}));
        EXPECT_EQ(w.entityCount(), 0u);
    }
}

TEST(Systems, AnExceptionEndsOnlyTheRunOfTheSystemThatThrewIt) {
    ecs::World w;
    ecs::Systems systems(w);
    std::vector<std::string> trail;
    std::vector<std::string> errors;
    systems.SetErrorHandler([&](const ecs::System& s, const std::exception& ex) {
        errors.push_back(std::string(s.Name()) + ": " + ex.what());
    });
    systems.Add<Step>("first", [&](ecs::World& world) {
        trail.push_back("first");
        world.get<Hit>(world.create());
    });
    systems.Add<Step>("thrower", [&](ecs::World&) {
        trail.push_back("thrower");
        throw std::runtime_error("boom");
        trail.push_back("unreachable");
    });
    // Attached to the system that throws, yet the removal still takes place: the last step counts
    // zero hits in both runs, although the first creates one each time.
    systems.OneFrame<Hit>("Hit");
    // Not derived from std::exception, so the handler receives a substitute whose text is "unknown
    // exception".
    systems.Add<Step>("odd", [&](ecs::World&) { throw 42; });
    systems.Add<Step>("last", [&](ecs::World& world) {
        trail.push_back("last " + std::to_string(world.filter<Hit>().size()));
    });
    systems.Init();
    systems.Run();
    systems.Run();
    EXPECT_EQ(trail, (std::vector<std::string>{"first", "thrower", "last 0", "first", "thrower", "last 0"}));
    EXPECT_EQ(errors, (std::vector<std::string>{"thrower: boom", "odd: unknown exception", "thrower: boom",
                                                "odd: unknown exception"}));
}

TEST(Systems, TheDefaultErrorHandlerPrintsTheSystemAndTheMessage) {
    ecs::World w;
    ecs::Systems systems(w);
    systems.Add<Step>("Aiming", [](ecs::World&) { throw std::runtime_error("no camera"); });
    systems.Init();
    testing::internal::CaptureStderr();
    systems.Run();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: Aiming: no camera\n");
}

TEST(Systems, ARemovalPointNeedsASystemAheadOfIt) {
    ecs::World w;
    ecs::Systems systems(w);
    EXPECT_THROW(systems.OneFrame<Hit>("Hit"), std::logic_error);
}

}  // namespace
