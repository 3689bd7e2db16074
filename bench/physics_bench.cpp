// Cost of one physics step with 25, 100 and 400 boxes, resting on a floor or bouncing in an arena, and
// of queries among 400 boxes, with the heap allocations each makes in steady state (ours and Bullet's);
// and 150 boxes settling in a walled box and then at rest, through our world and through Bullet alone
// with the same parameters, the ratio of the two printed at the end.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "alloc_counter.hpp"
#include "engine/core/engine.hpp"
#include "engine/log/log.hpp"
#include "engine/memory/size_class_heap.hpp"
#include "engine/physics/physics.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/platform/backend.hpp"
#include "engine/scene/game_object.hpp"
#include "report.hpp"

namespace {

using namespace engine;

// Bullet allocates from its heap (engine/memory/size_class_heap.hpp), in our world and in the raw one alike,
// so both pay the same for memory; malloc counts the heap's own allocations where malloc is counted.
long long allocations() {
    if (bench::kCountsMalloc) return bench::g_allocations.load();
    return bench::g_allocations.load() + (long long)engine::libraryHeaps().bullet.stats().systemAllocations;
}

struct Scene {
    Engine eng{EngineConfig{}, std::make_unique<HeadlessBackend>(PhysicsWorld::FixedStep)};
    PhysicsWorld& world() { return eng.physics(); }

    // A collider with no RigidBody. A bouncy wall gets friction 0 and any other 0.5, the rule
    // RawScene::wall repeats; the two must change together.
    void wall(glm::vec3 position, glm::vec3 size, float bounciness) {
        GameObject& go = eng.objects().create("wall");
        go.transform().localPosition = position;
        auto& c = go.add<BoxCollider>();
        c.size = size;
        c.bounciness = bounciness;
        c.friction = bounciness > 0.0f ? 0.0f : 0.5f;
    }
    // Size, mass and material stay at their defaults here. The object belongs to the engine;
    // bodies keeps only a plain pointer, in order of creation, which poseDifference relies on.
    RigidBody& box(glm::vec3 position, glm::quat rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) {
        GameObject& go = eng.objects().create("box");
        go.transform().localPosition = position;
        go.transform().localRotation = rotation;
        go.add<BoxCollider>();
        RigidBody& rb = go.add<RigidBody>();
        bodies.push_back(&rb);
        return rb;
    }
    double asleep() const {
        int n = 0;
        for (const RigidBody* rb : bodies) n += rb->sleeping();
        return double(n);
    }
    std::vector<RigidBody*> bodies;
    void steps(int n) {
        for (int i = 0; i < n; ++i) world().step(PhysicsWorld::FixedStep);
    }
};

// The side of the smallest square grid that holds n boxes: 25 gives 5, 100 gives 10, and 26 would
// give 6.
int side(int n) {
    return int(std::ceil(std::sqrt(float(n))));
}

// Out of line, as is measureRaw, so that a profiler can collect the measured steps alone
// (valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*measure*').
[[gnu::noinline]] void measure(benchmark::State& state, Scene& scene) {
    const long long before = allocations();
    for (auto _ : state) scene.world().step(PhysicsWorld::FixedStep);
    state.counters["allocs/step"] = double(allocations() - before) / double(state.iterations());
    state.counters["asleep"] = scene.asleep();
}

// A floor `border` wider than a square grid of n boxes 1.5 apart standing on it; returns the grid's width.
float boxesOnAFloor(Scene& scene, int n, float border) {
    const int s = side(n);
    const float extent = float(s) * 1.5f;
    scene.wall({0, -0.5f, 0}, {extent + border, 1, extent + border}, 0.0f);
    for (int i = 0; i < n; ++i)
        scene.box({float(i % s) * 1.5f - extent * 0.5f, 0.5f, float(i / s) * 1.5f - extent * 0.5f});
    return extent;
}

void RestingBoxes(benchmark::State& state) {
    log::setQuiet(true);
    Scene scene;
    boxesOnAFloor(scene, int(state.range(0)), 4);
    scene.steps(200);  // settle and fall asleep
    measure(state, scene);
}

// One sphere overlap, one ray through a row of boxes and one nearest ray among the resting boxes.
void Queries(benchmark::State& state) {
    log::setQuiet(true);
    Scene scene;
    const float extent = boxesOnAFloor(scene, 400, 4);
    scene.steps(200);
    Collider* found[16];
    RaycastHit hits[32];
    RaycastHit nearest;
    int total = 0;
    const long long before = allocations();
    for (auto _ : state) {
        total += scene.world().overlapSphere({0, 0.5f, 0}, 2.0f, found, 16);
        total += scene.world().raycastAll({-extent, 0.5f, 0.75f}, {1, 0, 0}, 2 * extent, hits, 32);
        total += scene.world().raycast({0.3f, 10, 0.3f}, {0, -1, 0}, 20.0f, nearest);
    }
    benchmark::DoNotOptimize(total);
    state.counters["allocs/iteration"] = double(allocations() - before) / double(state.iterations());
    state.counters["found/iteration"] = double(total) / double(state.iterations());
}

void MovingBoxes(benchmark::State& state) {
    log::setQuiet(true);
    const int n = int(state.range(0));
    Scene scene;
    const int s = side(n);
    const float half = float(s) * 1.5f;
    // Each wall is 1 thick with its inner face at half from the centre, and the extra 2 makes the
    // walls overlap at the edges, closing the arena. With 25 boxes half is 7.5 and span 17.
    const float span = 2 * half + 2;
    scene.wall({0, -half - 0.5f, 0}, {span, 1, span}, 1.0f);
    scene.wall({0, half + 0.5f, 0}, {span, 1, span}, 1.0f);
    scene.wall({-half - 0.5f, 0, 0}, {1, span, span}, 1.0f);
    scene.wall({half + 0.5f, 0, 0}, {1, span, span}, 1.0f);
    scene.wall({0, 0, -half - 0.5f}, {span, span, 1}, 1.0f);
    scene.wall({0, 0, half + 0.5f}, {span, span, 1}, 1.0f);
    // A fixed seed gives every run the same velocities. The top 24 bits of the state fit a float
    // exactly; divided by 2^24 they lie in [0, 1), then in [-1, 1), so each velocity component
    // lies in [-6, 6).
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
    };
    for (int i = 0; i < n; ++i) {
        RigidBody& rb = scene.box({float(i % s) * 1.5f - half * 0.5f, float(i / s) * 1.5f - half * 0.5f, 0});
        // No gravity, no angular drag, full bounce and no friction keep the boxes moving, so that
        // the measured steps keep having collisions to solve.
        rb.useGravity = false;
        rb.angularDrag = 0.0f;
        auto& c = *rb.gameObject().get<BoxCollider>();
        c.bounciness = 1.0f;
        c.friction = 0.0f;
        rb.setVelocity({next() * 6.0f, next() * 6.0f, next() * 6.0f});
    }
    scene.steps(20);
    measure(state, scene);
}

// One round trip of a kept box: hidden, shown at the launch point kinematic on a layer of its own, let
// go on the usual layer, and left to land. Out of line, so that a profiler can collect it alone.
[[gnu::noinline]] void parkedRound(Scene& scene, RigidBody& kept, float extent) {
    GameObject& go = kept.gameObject();
    go.setActive(false);
    scene.world().refresh(go);
    scene.steps(2);
    go.transform().setPosition({0, 3, -extent * 0.5f - 2});
    go.transform().setRotation(glm::quat(1, 0, 0, 0));
    go.layer = 1;
    kept.isKinematic = true;
    go.setActive(true);
    scene.steps(2);
    go.layer = 0;
    kept.isKinematic = false;
    kept.setVelocity({0, 0, 4});
    scene.steps(30);
}

// A box among resting boxes on a floor taken out of play and brought back again and again, as a kept
// cube is; counts the heap allocations (ours and Bullet's) of each round trip.
void ParkAndReturn(benchmark::State& state) {
    log::setQuiet(true);
    Scene scene;
    const float extent = boxesOnAFloor(scene, int(state.range(0)), 8);
    RigidBody& kept = *scene.bodies.back();
    scene.steps(200);
    parkedRound(scene, kept, extent);  // the first round fills what a round needs
    const long long before = allocations();
    for (auto _ : state) parkedRound(scene, kept, extent);
    state.counters["allocs/round"] = double(allocations() - before) / double(state.iterations());
}

// Bullet alone, set up as our world sets up the same scene: per-body gravity, the same margins, damping,
// sleeping thresholds, materials and their averaging, no pairs between scenery, no forced box updates.
struct RawScene {
    // Refuses a pair only when both objects are static. Once installed, this callback replaces
    // Bullet's own group and mask test, so the group and mask given when objects are added no
    // longer decide anything.
    struct NoSceneryPairs : btOverlapFilterCallback {
        bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
            const auto* oa = static_cast<const btCollisionObject*>(a->m_clientObject);
            const auto* ob = static_cast<const btCollisionObject*>(b->m_clientObject);
            return !(oa->isStaticObject() && ob->isStaticObject());
        }
    };
    // The order of these members matters: the world holds pointers to the four before it, so they
    // must be built first and destroyed last.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    NoSceneryPairs filter;
    // Bodies and walls point to these shapes without owning them; declared earlier, the shapes
    // outlive both.
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> walls;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    const btVector3 gravity{0.0f, -9.81f, 0.0f};

    // The two combining callbacks are globals of Bullet, not members of this world, so they stay
    // set after the scene is gone. Frictions of 0 and 0.5, for instance, meet at 0.25.
    RawScene() {
        // Materials meet at the average of their friction and bounciness, as in our world.
        gCalculateCombinedFrictionCallback = [](const btCollisionObject* a, const btCollisionObject* b) {
            return 0.5f * (a->getFriction() + b->getFriction());
        };
        gCalculateCombinedRestitutionCallback = [](const btCollisionObject* a, const btCollisionObject* b) {
            return 0.5f * (a->getRestitution() + b->getRestitution());
        };
        world.setGravity(gravity);
        world.getPairCache()->setOverlapFilterCallback(&filter);
        // Only active objects then get their bounding boxes recomputed each step, so walls and
        // sleeping boxes cost nothing there.
        world.setForceUpdateAllAabbs(false);
    }
    // The walls and bodies are declared after the world and so are destroyed before it. They must
    // be taken out first, or the world would be left with dangling pointers.
    ~RawScene() {
        for (auto& b : bodies) world.removeRigidBody(b.get());
        for (auto& w : walls) world.removeCollisionObject(w.get());
    }
    // The margin is a fifth of the smallest half extent, at most 0.04. A unit box has half extents
    // of 0.5, so 0.1 is cut to 0.04 and the core becomes 0.46; core plus margin is again 0.5,
    // which keeps the outer size exact. The extents given to the constructor are overwritten.
    btBoxShape* shape(glm::vec3 size) {
        const glm::vec3 half = 0.5f * size;
        const float margin = std::min(0.04f, 0.2f * std::min(half.x, std::min(half.y, half.z)));
        auto box = std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
        box->setMargin(margin);
        box->setImplicitShapeDimensions(btVector3(half.x, half.y, half.z) -
                                        btVector3(margin, margin, margin));
        shapes.push_back(std::move(box));
        return shapes.back().get();
    }
    void wall(glm::vec3 position, glm::vec3 size, float bounciness) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(shape(size));
        o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        o->setFriction(bounciness > 0.0f ? 0.0f : 0.5f);
        o->setRestitution(bounciness);
        const btTransform t(btQuaternion::getIdentity(), btVector3(position.x, position.y, position.z));
        // The pose must be set before the object is added: adding computes its bounding box, and a
        // sleeping wall does not get it recomputed later.
        o->setWorldTransform(t);
        o->setInterpolationWorldTransform(t);
        world.addCollisionObject(o.get(), 1, -1);
        o->forceActivationState(ISLAND_SLEEPING);
        walls.push_back(std::move(o));
    }
    // A unit box of mass 1. Bullet scales the angular velocity by (1 - damping)^h in a step of
    // length h, so the damping below yields the factor 1 - 0.05h. With h = 0.02, for example, that
    // is 0.999 per step and a damping of about 0.049.
    btRigidBody& box(glm::vec3 position, glm::quat rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) {
        btBoxShape* s = shape(glm::vec3(1.0f));
        btVector3 inertia(0, 0, 0);
        s->calculateLocalInertia(1.0f, inertia);
        // Without a motion state the body's own world transform is the only record of its pose;
        // position() reads it there.
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, s, inertia);
        info.m_linearSleepingThreshold = 0.4f;
        info.m_angularSleepingThreshold = 0.5f;
        auto b = std::make_unique<btRigidBody>(info);
        b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        // Our angular drag of 0.05 per step, as Bullet's damping per second.
        b->setDamping(
            0.0f, 1.0f - std::pow(1.0f - 0.05f * PhysicsWorld::FixedStep, 1.0f / PhysicsWorld::FixedStep));
        b->setFriction(0.5f);
        b->setRestitution(0.0f);
        const btTransform t(btQuaternion(rotation.x, rotation.y, rotation.z, rotation.w),
                            btVector3(position.x, position.y, position.z));
        b->setWorldTransform(t);
        b->setInterpolationWorldTransform(t);
        world.addRigidBody(b.get(), 1, -1);
        // The flag set above stops the world from handing its gravity to the body, so without this
        // call the box would float.
        b->setGravity(gravity);
        bodies.push_back(std::move(b));
        return *bodies.back();
    }
    void steps(int n) {
        // With 0 substeps Bullet advances once by exactly the given time, with no accumulator or
        // interpolation, so one call is one step.
        for (int i = 0; i < n; ++i) world.stepSimulation(PhysicsWorld::FixedStep, 0);
    }
    double asleep() const {
        int n = 0;
        for (const auto& b : bodies) n += !b->isActive();
        return double(n);
    }
    glm::vec3 position(size_t i) const {
        const btVector3& p = bodies[i]->getWorldTransform().getOrigin();
        return {p.x(), p.y(), p.z()};
    }
};

// 150 boxes in columns five high, each a little above the one below and a little turned, dropped into a
// walled box: they fall, land and come to rest.
constexpr int kPile = 150;
constexpr int kSettleSteps = 150;
// Works on either scene through their common wall and box. Boxes are made in the same order in
// both, so equal indices mean the same box.
template <class S>
void buildPile(S& s) {
    // The floor's top is at 0 and the side walls' inner faces are at 4 from the centre. Box
    // centres reach 3 in x and 2.6 in z, so all start clear of the walls.
    s.wall({0, -0.5f, 0}, {8, 1, 8}, 0.0f);
    s.wall({-4.5f, 3, 0}, {1, 6, 10}, 0.0f);
    s.wall({4.5f, 3, 0}, {1, 6, 10}, 0.0f);
    s.wall({0, 3, -4.5f}, {10, 6, 1}, 0.0f);
    s.wall({0, 3, 4.5f}, {10, 6, 1}, 0.0f);
    for (int i = 0; i < kPile; ++i) {
        // Thirty boxes to a layer, 6 by 5, in five layers. Box 37 gets layer 1, x 1 and z 1, and
        // so starts at (-1.8, 1.7, -1.3).
        const int layer = i / 30, x = i % 6, z = (i / 6) % 5;
        // A whole number of degrees from -5 to 5, turned into radians; box 1 gets 37 % 11 - 5 = -1
        // degree.
        const float turn = float((i * 37) % 11 - 5) * 0.0174533f;
        s.box({-3.0f + 1.2f * float(x), 0.6f + 1.1f * float(layer), -2.6f + 1.3f * float(z)},
              glm::angleAxis(turn, glm::vec3(0.0f, 1.0f, 0.0f)));
    }
}

// Out of line, so that callgrind can count the settling steps alone
// (--toggle-collect='*measuredSteps*' with --benchmark_filter=Settle150/ours or /raw).
template <class S>
[[gnu::noinline]] void measuredSteps(S& scene, int n) {
    scene.steps(n);
}

// Our world (`Scene`) or Bullet's alone (`RawScene`) from the drop until the pile lies still.
template <class S>
void settle(benchmark::State& state) {
    log::setQuiet(true);
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<S>();
        buildPile(*scene);
        state.ResumeTiming();
        measuredSteps(*scene, kSettleSteps);
        state.PauseTiming();
        state.counters["asleep"] = scene->asleep();
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["steps"] = kSettleSteps;
}

// Steps counted from the drop, so poseDifference, having done kSettleSteps of them, runs only the
// remaining 450.
constexpr int kRestAfter = 600;
void oursAtRest(benchmark::State& state) {
    log::setQuiet(true);
    Scene scene;
    buildPile(scene);
    scene.steps(kRestAfter);
    measure(state, scene);
    state.counters["steps"] = 1;
}

[[gnu::noinline]] void measureRaw(benchmark::State& state, RawScene& scene) {
    const long long before = allocations();
    for (auto _ : state) scene.world.stepSimulation(PhysicsWorld::FixedStep, 0);
    state.counters["allocs/step"] = double(allocations() - before) / double(state.iterations());
    state.counters["asleep"] = scene.asleep();
}

void rawAtRest(benchmark::State& state) {
    RawScene scene;
    buildPile(scene);
    scene.steps(kRestAfter);
    measureRaw(state, scene);
    state.counters["steps"] = 1;
}

// How far apart the two worlds leave the boxes after settling and at rest: the same work is measured
// only when they end in the same poses.
struct PoseDifference {
    double settled, resting;
};
// Builds both piles and advances them by equal numbers of steps, comparing at the two moments the
// benchmarks use: after settling and after kRestAfter steps.
PoseDifference poseDifference() {
    log::setQuiet(true);
    Scene ours;
    RawScene raw;
    buildPile(ours);
    buildPile(raw);
    // The largest distance over all the boxes rather than the mean, so that a single stray box
    // shows. Only positions are compared, not rotations.
    auto worst = [&] {
        float d = 0.0f;
        for (size_t i = 0; i < ours.bodies.size(); ++i)
            d = std::max(d,
                         glm::length(ours.bodies[i]->gameObject().transform().position() - raw.position(i)));
        return double(d);
    };
    ours.steps(kSettleSteps);
    raw.steps(kSettleSteps);
    const double settled = worst();
    ours.steps(kRestAfter - kSettleSteps);
    raw.steps(kRestAfter - kSettleSteps);
    return {settled, worst()};
}

BENCHMARK(RestingBoxes)->Arg(25)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(MovingBoxes)->Arg(25)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(Queries)->Unit(benchmark::kMicrosecond);
BENCHMARK(ParkAndReturn)->Arg(25)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(settle<Scene>)->Name("Settle150/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(settle<RawScene>)->Name("Settle150/raw")->Unit(benchmark::kMicrosecond);
BENCHMARK(oursAtRest)->Name("AtRest150/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(rawAtRest)->Name("AtRest150/raw")->Unit(benchmark::kMicrosecond);

// The console report, then ours against Bullet alone: CPU µs per step (medians when repeated).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const auto steps = r.counters.find("steps");
            // Only the pile benchmarks set "steps"; the others appear in the console report but
            // not in the table.
            if (!benchreport::isFigure(r) || steps == r.counters.end()) continue;
            const std::string name = r.run_name.str();
            const size_t slash = name.rfind('/');
            // The time is converted to microseconds and divided by the steps in an iteration:
            // 30000 µs for a settling of 150 steps gives 200 µs.
            const double us = r.GetAdjustedCPUTime() *
                              benchmark::GetTimeUnitMultiplier(benchmark::kMicrosecond) /
                              benchmark::GetTimeUnitMultiplier(r.time_unit) / steps->second.value;
            perStep_[name.substr(0, slash)][name.substr(slash + 1)] = us;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (perStep_.empty()) return;  // neither scene ran
        std::printf("\n%-12s %12s %12s %8s\n", "scene", "ours us", "Bullet us", "ratio");
        for (const auto& [scene, v] : perStep_) {
            const auto ours = v.find("ours"), raw = v.find("raw");
            // A filter on the command line may have run only one of the two, which leaves no ratio
            // to print.
            if (ours == v.end() || raw == v.end()) continue;
            std::printf("%-12s %12.2f %12.2f %8.2f\n", scene.c_str(), ours->second, raw->second,
                        ours->second / raw->second);
        }
        // Simulates both piles anew, outside any measurement, and only when at least one pile
        // benchmark was run.
        const PoseDifference d = poseDifference();
        std::printf("largest distance between the two worlds' boxes: %.2g m after settling, %.2g m at rest\n",
                    d.settled, d.resting);
    }

private:
    // Scene name, then "ours" or "raw", to µs per step; a later figure for the same benchmark
    // replaces the earlier one.
    std::map<std::string, std::map<std::string, double>> perStep_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
