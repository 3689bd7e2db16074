// Cost of one physics step with 25, 100 and 400 boxes, resting on a floor or bouncing in an arena, and
// of queries among 400 boxes, with the heap allocations each makes in steady state (ours and Bullet's).
#include <benchmark/benchmark.h>
#include <bullet/LinearMath/btAlignedAllocator.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "alloc_counter.hpp"
#include "engine/core/engine.hpp"
#include "engine/log/log.hpp"
#include "engine/physics/physics.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/platform/backend.hpp"
#include "engine/scene/game_object.hpp"

namespace {

using namespace engine;

// Bullet allocates through its own hook, not operator new.
void* bulletAlloc(size_t n) {
    bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n);
}
void bulletFree(void* p) {
    std::free(p);
}

struct Scene {
    Scene() { btAlignedAllocSetCustom(bulletAlloc, bulletFree); }
    Engine eng{EngineConfig{}, std::make_unique<HeadlessBackend>(PhysicsWorld::FixedStep)};
    PhysicsWorld& world() { return eng.physics(); }

    void wall(glm::vec3 position, glm::vec3 size, float bounciness) {
        GameObject& go = eng.objects().create("wall");
        go.transform().localPosition = position;
        auto& c = go.add<BoxCollider>();
        c.size = size;
        c.bounciness = bounciness;
        c.friction = bounciness > 0.0f ? 0.0f : 0.5f;
    }
    RigidBody& box(glm::vec3 position) {
        GameObject& go = eng.objects().create("box");
        go.transform().localPosition = position;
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

int side(int n) {
    return int(std::ceil(std::sqrt(float(n))));
}

void measure(benchmark::State& state, Scene& scene) {
    const long long before = bench::g_allocations.load();
    for (auto _ : state) scene.world().step(PhysicsWorld::FixedStep);
    state.counters["allocs/step"] = double(bench::g_allocations.load() - before) / double(state.iterations());
    state.counters["asleep"] = scene.asleep();
}

void RestingBoxes(benchmark::State& state) {
    log::setQuiet(true);
    const int n = int(state.range(0));
    Scene scene;
    const int s = side(n);
    const float extent = float(s) * 1.5f;
    scene.wall({0, -0.5f, 0}, {extent + 4, 1, extent + 4}, 0.0f);
    for (int i = 0; i < n; ++i)
        scene.box({float(i % s) * 1.5f - extent * 0.5f, 0.5f, float(i / s) * 1.5f - extent * 0.5f});
    scene.steps(200);  // settle and fall asleep
    measure(state, scene);
}

// One sphere overlap, one ray through a row of boxes and one nearest ray among the resting boxes.
void Queries(benchmark::State& state) {
    log::setQuiet(true);
    Scene scene;
    const int s = side(400);
    const float extent = float(s) * 1.5f;
    scene.wall({0, -0.5f, 0}, {extent + 4, 1, extent + 4}, 0.0f);
    for (int i = 0; i < 400; ++i)
        scene.box({float(i % s) * 1.5f - extent * 0.5f, 0.5f, float(i / s) * 1.5f - extent * 0.5f});
    scene.steps(200);
    Collider* found[16];
    RaycastHit hits[32];
    RaycastHit nearest;
    int total = 0;
    const long long before = bench::g_allocations.load();
    for (auto _ : state) {
        total += scene.world().overlapSphere({0, 0.5f, 0}, 2.0f, found, 16);
        total += scene.world().raycastAll({-extent, 0.5f, 0.75f}, {1, 0, 0}, 2 * extent, hits, 32);
        total += scene.world().raycast({0.3f, 10, 0.3f}, {0, -1, 0}, 20.0f, nearest);
    }
    benchmark::DoNotOptimize(total);
    state.counters["allocs/iteration"] =
        double(bench::g_allocations.load() - before) / double(state.iterations());
    state.counters["found/iteration"] = double(total) / double(state.iterations());
}

void MovingBoxes(benchmark::State& state) {
    log::setQuiet(true);
    const int n = int(state.range(0));
    Scene scene;
    const int s = side(n);
    const float half = float(s) * 1.5f;
    const float span = 2 * half + 2;
    scene.wall({0, -half - 0.5f, 0}, {span, 1, span}, 1.0f);
    scene.wall({0, half + 0.5f, 0}, {span, 1, span}, 1.0f);
    scene.wall({-half - 0.5f, 0, 0}, {1, span, span}, 1.0f);
    scene.wall({half + 0.5f, 0, 0}, {1, span, span}, 1.0f);
    scene.wall({0, 0, -half - 0.5f}, {span, span, 1}, 1.0f);
    scene.wall({0, 0, half + 0.5f}, {span, span, 1}, 1.0f);
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
    };
    for (int i = 0; i < n; ++i) {
        RigidBody& rb = scene.box({float(i % s) * 1.5f - half * 0.5f, float(i / s) * 1.5f - half * 0.5f, 0});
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

BENCHMARK(RestingBoxes)->Arg(25)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(MovingBoxes)->Arg(25)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(Queries)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
