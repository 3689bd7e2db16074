// The cost of one game frame (physics + pipeline) and of the pipeline alone, at growing field sizes,
// with cubes at rest and moving; allocations per steady-state frame are reported as a counter.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "alloc_counter.hpp"
#include "app/session.hpp"
#include "ecs/ecs.hpp"
#include "engine/log/log.hpp"
#include "engine/registry/registry.hpp"
#include "game/core/components.hpp"
#include "game/core/game.hpp"
#include "game/core/runtime_data.hpp"
#include "game/cubes/cube_view.hpp"

namespace {

using namespace Oxbrine;

struct Field {
    std::string dir;
    std::unique_ptr<oxbrine::app::Session> session;
    Game* game = nullptr;

    explicit Field(int cubes) {
        engine::log::setQuiet(true);
        dir = (std::filesystem::temp_directory_path() / ("oxbrine-bench-" + std::to_string(cubes))).string();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        session = std::make_unique<oxbrine::app::Session>(
            oxbrine::app::SessionConfig{OXBRINE_TEST_ASSETS_DIR, dir, 1, false, ""},
            std::make_unique<engine::HeadlessBackend>());
        for (int i = 0; i < 10 && !session->world(); ++i) session->runFrame();
        for (auto* r : session->engine().objects().roots())
            if (auto* g = r->getInChildren<Game>()) game = g;
        ecs::World& w = *session->world();
        // A grid of cubes in layers; neighbours never share a number, so nothing merges.
        int made = 0;
        for (int layer = 0; made < cubes; ++layer)
            for (int zi = 0; zi < 10 && made < cubes; ++zi)
                for (int xi = 0; xi < 8 && made < cubes; ++xi, ++made) {
                    const int n = ((xi + zi + layer) % 2 == 0) ? 2 : 4;
                    const int number = n << (2 * (layer % 3));
                    w.get<SpawnCubeCubeDesc>(w.create()).CubeDesc = {
                        CubeType::None, number, {-3.5f + float(xi), 0.5f + float(layer) * 1.05f, -1.5f + float(zi)}, {}};
                }
        session->runFrames(400);  // settle
    }
    ~Field() {
        session.reset();
        std::filesystem::remove_all(dir);
    }
    void shake() {
        ecs::World& w = *session->world();
        for (ecs::Entity e : w.filter<Cube, OnField>())
            if (auto* v = w.get<Cube>(e).view.get())
                if (auto* b = v->Body.get()) b->addImpulse({0.0f, 2.0f, 0.0f});
    }
};

void BM_Frame(benchmark::State& state) {
    Field f(int(state.range(0)));
    const bool moving = state.range(1) != 0;
    long long frames = 0;
    const long long before = bench::g_allocations.load();
    for (auto _ : state) {
        if (moving && frames % 30 == 0) f.shake();
        f.session->runFrame();
        ++frames;
    }
    state.counters["allocs/frame"] = double(bench::g_allocations.load() - before) / double(std::max(1LL, frames));
    state.counters["cubes"] = double(f.session->fieldCubes());
}
BENCHMARK(BM_Frame)->ArgsProduct({{10, 50, 150, 400}, {0, 1}})->ArgNames({"cubes", "moving"})->Unit(benchmark::kMicrosecond);

void BM_PipelineOnly(benchmark::State& state) {
    Field f(int(state.range(0)));
    const long long before = bench::g_allocations.load();
    long long runs = 0;
    for (auto _ : state) {
        f.game->systems()->Run();
        ++runs;
    }
    state.counters["allocs/run"] = double(bench::g_allocations.load() - before) / double(std::max(1LL, runs));
}
BENCHMARK(BM_PipelineOnly)->Arg(10)->Arg(150)->Arg(400)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
