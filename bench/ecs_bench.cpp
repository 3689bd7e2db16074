// Cost of the entity-component-system's hot paths over 10 000 entities.
#include <benchmark/benchmark.h>

#include <vector>

#include "ecs/ecs.hpp"

namespace {

constexpr int kEntities = 10000;

struct Position {
    float x, y, z;
};
struct Velocity {
    float x, y, z;
};
struct Mass {
    float value;
};

void fill(ecs::World& w, std::vector<ecs::Entity>& es) {
    for (int i = 0; i < kEntities; ++i) {
        ecs::Entity e = w.create();
        w.get<Position>(e).x = static_cast<float>(i);
        w.get<Velocity>(e).x = 1;
        w.get<Mass>(e).value = 2;
        es.push_back(e);
    }
}

void BM_Create(benchmark::State& state) {
    ecs::World w;
    std::vector<ecs::Entity> es;
    es.reserve(kEntities);
    for (auto _ : state) {
        for (int i = 0; i < kEntities; ++i) es.push_back(w.create());
        state.PauseTiming();
        for (const ecs::Entity& e : es) w.destroy(e);
        es.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_Create);

// Adds a component to every entity; the entities keep another one, so that removing it between rounds
// does not destroy them.
void BM_GetOrAddNew(benchmark::State& state) {
    ecs::World w;
    std::vector<ecs::Entity> es;
    fill(w, es);
    auto& moving = w.filter<Position, Mass>();
    for (auto _ : state) {
        for (const ecs::Entity& e : es) benchmark::DoNotOptimize(w.get<Mass>(e).value = 1);
        state.PauseTiming();
        w.removeAll<Mass>();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(moving.size());
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_GetOrAddNew);

void BM_GetExisting(benchmark::State& state) {
    ecs::World w;
    std::vector<ecs::Entity> es;
    fill(w, es);
    for (auto _ : state) {
        for (const ecs::Entity& e : es) w.get<Position>(e).x += 1;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_GetExisting);

void BM_IterateOneComponent(benchmark::State& state) {
    ecs::World w;
    std::vector<ecs::Entity> es;
    fill(w, es);
    auto& f = w.filter<Position>();
    for (auto _ : state) {
        for (ecs::Entity e : f) w.get<Position>(e).x += 1;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_IterateOneComponent);

void BM_IterateThreeComponents(benchmark::State& state) {
    ecs::World w;
    std::vector<ecs::Entity> es;
    fill(w, es);
    auto& f = w.filter<Position, Velocity, Mass>();
    for (auto _ : state) {
        for (ecs::Entity e : f) {
            Position& p = w.get<Position>(e);
            const Velocity& v = w.get<Velocity>(e);
            const float m = w.get<Mass>(e).value;
            p.x += v.x * m;
            p.y += v.y * m;
            p.z += v.z * m;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_IterateThreeComponents);

void BM_Destroy(benchmark::State& state) {
    ecs::World w;
    std::vector<ecs::Entity> es;
    es.reserve(kEntities);
    auto& f = w.filter<Position, Velocity>(ecs::Exc<Mass>{});
    for (auto _ : state) {
        state.PauseTiming();
        fill(w, es);
        state.ResumeTiming();
        for (const ecs::Entity& e : es) w.destroy(e);
        state.PauseTiming();
        es.clear();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(f.size());
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_Destroy);

}  // namespace

BENCHMARK_MAIN();
