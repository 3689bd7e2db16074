// Cost of the entity-component-system's hot paths at 150, 1 000 and 10 000 entities, in ns per entity,
// printed at the end beside the figures EnTT 4.0 gave for the same operations on this machine class.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "engine/core/context.hpp"
#include "report.hpp"

namespace {

struct Position {
    float x, y, z;
};
struct Velocity {
    float x, y, z;
};
struct Mass {
    float value;
};
struct Tag {};

void fill(ecs::World& w, std::vector<ecs::Entity>& es, int n) {
    for (int i = 0; i < n; ++i) {
        ecs::Entity e = w.create();
        w.get<Position>(e).x = static_cast<float>(i);
        w.get<Velocity>(e).x = 1;
        w.get<Mass>(e).value = 2;
        es.push_back(e);
    }
}

void perEntity(benchmark::State& state, int n) {
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["N"] = n;
}

// Enough worlds that a pause to refill them comes seldom (pausing costs more than 150 creations), few
// enough that they stay in cache as they would in a game.
int worldsFor(int n) {
    return std::max(1, 2000 / n);
}

void BM_Create(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<std::unique_ptr<ecs::World>> worlds;
    for (int i = 0; i < worldsFor(n); ++i) worlds.push_back(std::make_unique<ecs::World>());
    std::vector<std::vector<ecs::Entity>> made(worlds.size());
    for (auto& m : made) m.reserve(size_t(n));
    size_t next = 0;
    for (auto _ : state) {
        if (next == worlds.size()) {
            state.PauseTiming();
            for (size_t i = 0; i < worlds.size(); ++i) {
                for (const ecs::Entity& e : made[i]) worlds[i]->destroy(e);
                made[i].clear();
            }
            next = 0;
            state.ResumeTiming();
        }
        ecs::World& w = *worlds[next];
        std::vector<ecs::Entity>& es = made[next++];
        for (int i = 0; i < n; ++i) es.push_back(w.create());
    }
    perEntity(state, n);
}

// Each entity has three components and is in a filter; destroying it takes it out of all of them.
void BM_Destroy(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<std::unique_ptr<ecs::World>> worlds;
    std::vector<std::vector<ecs::Entity>> made(size_t(worldsFor(n)));
    for (int i = 0; i < worldsFor(n); ++i) {
        worlds.push_back(std::make_unique<ecs::World>());
        worlds.back()->filter<Position, Velocity>(ecs::Exc<Mass>{});
        made[size_t(i)].reserve(size_t(n));
    }
    size_t next = 0;
    for (auto _ : state) {
        if (next == 0) {
            state.PauseTiming();
            for (size_t i = 0; i < worlds.size(); ++i) fill(*worlds[i], made[i], n);
            next = worlds.size();
            state.ResumeTiming();
        }
        // The world filled last first, while it is still in cache.
        --next;
        ecs::World& w = *worlds[next];
        std::vector<ecs::Entity>& es = made[next];
        for (const ecs::Entity& e : es) w.destroy(e);
        es.clear();
    }
    perEntity(state, n);
}

// Adds a component to every entity; the entities keep others, so removing it between rounds does not
// destroy them.
void BM_GetOrAddNew(benchmark::State& state) {
    const int n = int(state.range(0));
    ecs::World w;
    std::vector<ecs::Entity> es;
    fill(w, es, n);
    w.removeAll<Mass>();
    for (auto _ : state) {
        for (const ecs::Entity& e : es) benchmark::DoNotOptimize(w.get<Mass>(e).value = 1);
        state.PauseTiming();
        w.removeAll<Mass>();
        state.ResumeTiming();
    }
    perEntity(state, n);
}

void BM_GetExisting(benchmark::State& state) {
    const int n = int(state.range(0));
    ecs::World w;
    std::vector<ecs::Entity> es;
    fill(w, es, n);
    for (auto _ : state) {
        for (const ecs::Entity& e : es) w.get<Position>(e).x += 1;
        benchmark::ClobberMemory();
    }
    perEntity(state, n);
}

void BM_Iterate1(benchmark::State& state) {
    const int n = int(state.range(0));
    ecs::World w;
    std::vector<ecs::Entity> es;
    fill(w, es, n);
    auto& f = w.filter<Position>();
    for (auto _ : state) {
        f.each([](Position& p) { p.x += 1; });
        benchmark::ClobberMemory();
    }
    perEntity(state, n);
}

void BM_Iterate2(benchmark::State& state) {
    const int n = int(state.range(0));
    ecs::World w;
    std::vector<ecs::Entity> es;
    fill(w, es, n);
    auto& f = w.filter<Position, Velocity>();
    for (auto _ : state) {
        f.each([](Position& p, const Velocity& v) {
            p.x += v.x;
            p.y += v.y;
            p.z += v.z;
        });
        benchmark::ClobberMemory();
    }
    perEntity(state, n);
}

void BM_Iterate3(benchmark::State& state) {
    const int n = int(state.range(0));
    ecs::World w;
    std::vector<ecs::Entity> es;
    fill(w, es, n);
    auto& f = w.filter<Position, Velocity, Mass>();
    for (auto _ : state) {
        f.each([](Position& p, const Velocity& v, const Mass& m) {
            p.x += v.x * m.value;
            p.y += v.y * m.value;
            p.z += v.z * m.value;
        });
        benchmark::ClobberMemory();
    }
    perEntity(state, n);
}

// Loops over handles with one lookup per handle and component, by at: the lookup of a component the
// filter guarantees, with the contract of EnTT's registry.get (get-or-add's lookup is BM_GetExisting).
void BM_Iterate1Handles(benchmark::State& state) {
    const int n = int(state.range(0));
    ecs::World w;
    std::vector<ecs::Entity> es;
    fill(w, es, n);
    auto& f = w.filter<Position>();
    for (auto _ : state) {
        for (ecs::Entity e : f) w.at<Position>(e).x += 1;
        benchmark::ClobberMemory();
    }
    perEntity(state, n);
}

void BM_Iterate3Handles(benchmark::State& state) {
    const int n = int(state.range(0));
    ecs::World w;
    std::vector<ecs::Entity> es;
    fill(w, es, n);
    auto& f = w.filter<Position, Velocity, Mass>();
    for (auto _ : state) {
        for (ecs::Entity e : f) {
            Position& p = w.at<Position>(e);
            const Velocity& v = w.at<Velocity>(e);
            const float m = w.at<Mass>(e).value;
            p.x += v.x * m;
            p.y += v.y * m;
            p.z += v.z * m;
        }
        benchmark::ClobberMemory();
    }
    perEntity(state, n);
}

// A one-frame tag put on every entity and taken off at its removal point; with range(1) a filter reads
// the tag, as a system would, and follows every change.
void BM_TagAddClear(benchmark::State& state) {
    const int n = int(state.range(0));
    ecs::World w;
    std::vector<ecs::Entity> es;
    fill(w, es, n);
    if (state.range(1)) w.filter<Position, Tag>();
    for (auto _ : state) {
        for (const ecs::Entity& e : es) w.get<Tag>(e);
        w.removeAll<Tag>();
    }
    perEntity(state, n);
}

void sizes(benchmark::internal::Benchmark* b) {
    b->ArgName("N")->Arg(150)->Arg(1000)->Arg(10000);
}
BENCHMARK(BM_Create)->Apply(sizes);
BENCHMARK(BM_Destroy)->Apply(sizes);
BENCHMARK(BM_GetOrAddNew)->Apply(sizes);
BENCHMARK(BM_GetExisting)->Apply(sizes);
BENCHMARK(BM_Iterate1)->Apply(sizes);
BENCHMARK(BM_Iterate2)->Apply(sizes);
BENCHMARK(BM_Iterate3)->Apply(sizes);
BENCHMARK(BM_Iterate1Handles)->Apply(sizes);
BENCHMARK(BM_Iterate3Handles)->Apply(sizes);
BENCHMARK(BM_TagAddClear)->ArgNames({"N", "watched"})->ArgsProduct({{150, 1000, 10000}, {0, 1}});

// EnTT 4.0's ns per entity over the same sizes, measured on this machine class (the best and the worst
// of the three sizes); EnTT is not packaged, so it is a figure to compare with, not a run.
struct Anchor {
    double best, worst;
};
const std::map<std::string, Anchor> kAnchors = {
    {"BM_Create", {10.5, 10.5}},        {"BM_Destroy", {54, 54}},       {"BM_Iterate1", {0.75, 0.83}},
    {"BM_Iterate2", {5.2, 6.7}},        {"BM_Iterate3", {6.3, 6.5}},    {"BM_Iterate1Handles", {0.75, 0.83}},
    {"BM_Iterate3Handles", {6.3, 6.5}}, {"BM_TagAddClear", {7.1, 8.6}},
};

// The console report, then one table: CPU ns per entity (medians when repeated), the anchor and ours
// over its best figure.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (!benchreport::isFigure(r)) continue;
            const auto n = r.counters.find("N");
            if (n == r.counters.end() || n->second.value <= 0) continue;
            const double ns = r.GetAdjustedCPUTime() *
                              benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                              benchmark::GetTimeUnitMultiplier(r.time_unit) / n->second.value;
            rows_.push_back({r.run_name.str(), ns});
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-32s %12s %14s %8s\n", "case", "ns/entity", "EnTT ns", "ratio");
        for (const Row& row : rows_) {
            const std::string family = row.name.substr(0, row.name.find('/'));
            const auto a = kAnchors.find(family);
            if (a == kAnchors.end()) {
                std::printf("%-32s %12.2f %14s %8s\n", row.name.c_str(), row.ns, "-", "-");
                continue;
            }
            char anchor[32];
            if (a->second.best == a->second.worst)
                std::snprintf(anchor, sizeof anchor, "%.2f", a->second.best);
            else
                std::snprintf(anchor, sizeof anchor, "%.2f-%.2f", a->second.best, a->second.worst);
            std::printf("%-32s %12.2f %14s %8.2f\n", row.name.c_str(), row.ns, anchor,
                        row.ns / a->second.best);
        }
    }

private:
    struct Row {
        std::string name;
        double ns;
    };
    std::vector<Row> rows_;
};

}  // namespace

int main(int argc, char** argv) {
    engine::Context game;  // worlds belong to a game, as in play
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
