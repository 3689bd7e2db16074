// The cost of one game frame (physics + pipeline + late update), of the pipeline alone fed with the
// contacts a physics step delivers, and of the physics step alone, on fields of 10 to 200 cubes at rest
// and shaken; allocations per steady-state frame are reported as a counter. Each field is made in a
// fresh data directory and holds the number of cubes in its label, which is checked and reported.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "alloc_counter.hpp"
#include "app/autoplayer.hpp"
#include "app/session.hpp"
#include "ecs/ecs.hpp"
#include "engine/log/log.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/registry/registry.hpp"
#include "game/core/components.hpp"
#include "game/core/game.hpp"
#include "game/core/runtime_data.hpp"
#include "game/cubes/cube_view.hpp"
#include "report.hpp"

namespace {

using namespace Oxbrine;

// The field between the walls, the back stop and the lose line is 9 by 11 and 5 high: cells of 1.25
// hold the biggest of the numbers used here (1.2 across) apart, 7 by 8 in a layer, 4 layers.
constexpr int kColumns = 7, kRows = 8, kLayers = 4;
constexpr int kCapacity = kColumns * kRows * kLayers;

struct Field {
    std::string dir;
    std::unique_ptr<oxbrine::app::Session> session;
    Game* game = nullptr;
    int asked = 0;

    explicit Field(int cubes) : asked(cubes) {
        engine::log::setQuiet(true);
        // A fresh directory every run: a store left from an earlier run would change the workload.
        dir = (std::filesystem::temp_directory_path() / "oxbrine-frame-bench-XXXXXX").string();
        if (!::mkdtemp(dir.data())) throw std::runtime_error("cannot make a temporary directory");
        session = std::make_unique<oxbrine::app::Session>(
            oxbrine::app::SessionConfig{OXBRINE_TEST_ASSETS_DIR, dir, 1, false, ""},
            std::make_unique<engine::HeadlessBackend>());
        for (int i = 0; i < 10 && !session->world(); ++i) session->runFrame();
        for (auto* r : session->engine().objects().roots())
            if (auto* g = r->getInChildren<Game>()) game = g;
        ecs::World& w = *session->world();
        // The level's start layout goes first, so that the field holds exactly the cubes made here.
        session->runFrames(3);
        for (ecs::Entity e : w.filter<Cube, OnField>()) w.get<Destroy>(e);
        session->runFrames(3);
        // Cubes in cells; the number follows the parity of the cell in each axis, so that equal numbers
        // are two cells apart and never touch: nothing merges.
        int made = 0;
        for (int layer = 0; layer < kLayers && made < cubes; ++layer)
            for (int zi = 0; zi < kRows && made < cubes; ++zi)
                for (int xi = 0; xi < kColumns && made < cubes; ++xi, ++made) {
                    const int number = 2 << ((xi % 2) + 2 * (zi % 2) + 4 * (layer % 2));
                    w.get<SpawnCubeCubeDesc>(w.create()).CubeDesc = {
                        CubeType::None,
                        number,
                        {-3.75f + 1.25f * float(xi), 0.65f + 1.25f * float(layer), -2.1f + 1.25f * float(zi)},
                        {}};
                }
        session->runFrames(400);  // settle
    }
    ~Field() {
        session.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    int cubes() const { return session->fieldCubes(); }
    void shake() {
        ecs::World& w = *session->world();
        for (ecs::Entity e : w.filter<Cube, OnField>())
            if (auto* v = w.get<Cube>(e).view.get())
                if (auto* b = v->Body.get()) b->addImpulse({0.0f, 1.5f, 0.0f});
    }
    bool holds(benchmark::State& state) {
        if (cubes() == asked) return true;
        state.SkipWithError(
            ("the field holds " + std::to_string(cubes()) + " cubes, not " + std::to_string(asked)).c_str());
        return false;
    }
};

void report(benchmark::State& state, Field& f, long long before, long long runs, const char* allocs) {
    state.counters[allocs] = double(bench::g_allocations.load() - before) / double(std::max(1LL, runs));
    state.counters["cubes"] = double(f.cubes());
}

// The measured work of a frame and of a step, out of line so that a profiler can count them alone
// (valgrind --tool=callgrind --toggle-collect='*measuredFrame*').
[[gnu::noinline]] void measuredFrame(oxbrine::app::Session& session) {
    session.runFrame();
}
[[gnu::noinline]] void measuredStep() {
    engine::physics().step(engine::PhysicsWorld::FixedStep);
}

void BM_Frame(benchmark::State& state) {
    Field f(int(state.range(0)));
    if (!f.holds(state)) return;
    const bool moving = state.range(1) != 0;
    long long frames = 0;
    double simulation = 0;
    const long long before = bench::g_allocations.load();
    for (auto _ : state) {
        if (moving && frames % 30 == 0) f.shake();
        measuredFrame(*f.session);
        simulation += f.session->engine().lastSimulationSeconds();
        ++frames;
    }
    report(state, f, before, frames, "allocs/frame");
    // What the summary's msPerFrame measures: input to the main-thread queue, without late update and
    // the end of the frame, which the benchmark's own time includes.
    state.counters["summaryMsPerFrame"] = simulation * 1000.0 / double(std::max(1LL, frames));
    // A field at rest must end as it began. Shaken cubes may now and then land on an equal one two
    // cells away and merge: the "cubes" counter reports what the moving field ended with.
    if (!moving && !f.holds(state)) return;
}
BENCHMARK(BM_Frame)
    ->ArgsProduct({{10, 50, 150, 200}, {0, 1}})
    ->ArgNames({"cubes", "moving"})
    ->Unit(benchmark::kMicrosecond);

// Frames of real play: the built-in player shoots, cubes fly, collide and merge. Only frames that begin
// and end in play are counted (a lost level's screens and the next level's load are not play); the
// warm-up lets the start screen and the first shots go by (the scene load makes the merge labels and skin
// tiles play reuses; the cube pool, the world's and Bullet's storage still grow as play goes). "merges/1k"
// counts the merge effects asked for per 1 000 frames.
void BM_Play(benchmark::State& state) {
    engine::log::setQuiet(true);
    std::string dir = (std::filesystem::temp_directory_path() / "oxbrine-play-bench-XXXXXX").string();
    if (!::mkdtemp(dir.data())) throw std::runtime_error("cannot make a temporary directory");
    {
        oxbrine::app::Session session(oxbrine::app::SessionConfig{OXBRINE_TEST_ASSETS_DIR, dir, 1, false, ""},
                                      std::make_unique<engine::HeadlessBackend>());
        session.engine().setPointerSource(oxbrine::app::AutoPlayer(1));
        session.runFrames(int(state.range(0)));
        long long frames = 0, allocations = 0, merges = 0;
        for (auto _ : state) {
            const bool playing = session.state() == State::Playing;
            const ecs::World* world = session.world();
            const long long before = bench::g_allocations.load();
            session.runFrame();
            if (playing && session.world() == world && session.state() == State::Playing) {
                allocations += bench::g_allocations.load() - before;
                ++frames;
                merges += (long long)session.world()->filter<SpawnMergeEffect>().size();
            }
        }
        state.counters["allocs/frame"] = double(allocations) / double(std::max(1LL, frames));
        state.counters["playFrames"] = double(frames);
        state.counters["merges/1k"] = double(merges) * 1000.0 / double(std::max(1LL, frames));
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_Play)->ArgName("warmup")->Arg(600)->Unit(benchmark::kMicrosecond);

// The pipeline alone, with the contacts one physics step of the same field delivers: each run gets the
// Collided components that step left, as the cube views leave them between two runs.
void BM_PipelineOnly(benchmark::State& state) {
    Field f(int(state.range(0)));
    if (!f.holds(state)) return;
    ecs::World& w = *f.session->world();
    engine::physics().step(engine::PhysicsWorld::FixedStep);
    std::vector<std::pair<ecs::Entity, engine::Collision>> traffic;
    for (ecs::Entity e : w.filter<Collided>()) traffic.emplace_back(e, w.get<Collided>(e).other);
    f.game->systems()->Run();
    const long long before = bench::g_allocations.load();
    long long runs = 0;
    for (auto _ : state) {
        for (const auto& [e, c] : traffic) w.get<Collided>(e).other = c;
        f.game->systems()->Run();
        ++runs;
    }
    report(state, f, before, runs, "allocs/run");
    state.counters["contacts/run"] = double(traffic.size());
    if (!f.holds(state)) return;
}
BENCHMARK(BM_PipelineOnly)->ArgName("cubes")->Arg(10)->Arg(150)->Arg(200)->Unit(benchmark::kMicrosecond);

// One physics step of the same field at rest, contacts delivered to the cube views.
void BM_PhysicsStep(benchmark::State& state) {
    Field f(int(state.range(0)));
    if (!f.holds(state)) return;
    const long long before = bench::g_allocations.load();
    long long steps = 0;
    for (auto _ : state) {
        measuredStep();
        ++steps;
    }
    report(state, f, before, steps, "allocs/step");
    f.game->systems()->Run();  // the contacts it left behind
}
BENCHMARK(BM_PhysicsStep)->ArgName("cubes")->Arg(10)->Arg(150)->Arg(200)->Unit(benchmark::kMicrosecond);

// The console report, then a frame at rest over the physics step of the same field (CPU time, medians
// when repeated).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (!benchreport::isFigure(r)) continue;
            const std::string name = r.run_name.str();
            const double us = r.GetAdjustedCPUTime() *
                              benchmark::GetTimeUnitMultiplier(benchmark::kMicrosecond) /
                              benchmark::GetTimeUnitMultiplier(r.time_unit);
            const auto cubes = name.find("cubes:");
            if (cubes == std::string::npos) continue;
            const int n = std::atoi(name.c_str() + cubes + 6);
            if (name.rfind("BM_Frame/", 0) == 0 && name.find("moving:0") != std::string::npos) frame_[n] = us;
            if (name.rfind("BM_PhysicsStep/", 0) == 0) step_[n] = us;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-8s %16s %16s %8s\n", "cubes", "frame at rest us", "physics step us", "ratio");
        for (const auto& [n, frame] : frame_) {
            const auto step = step_.find(n);
            if (step == step_.end()) continue;
            std::printf("%-8d %16.2f %16.2f %8.2f\n", n, frame, step->second, frame / step->second);
        }
    }

private:
    std::map<int, double> frame_, step_;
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
