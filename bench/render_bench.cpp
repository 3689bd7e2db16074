// The game's own scene (the field on the start screen, with its UI) drawn offscreen by the real
// renderer through EGL on Mesa's surfaceless platform: no window, no display server. Frames per second
// and CPU ms per frame (all threads, the rasteriser's included) at 10, 50 and 150 field cubes for each
// tier, with cubes at rest and moving, then the tiers side by side. Exits with 77 (a skip for ctest)
// when no EGL device can give an OpenGL 3.3 core context. `--shots DIR` also writes the last frame of each
// case there as a PNG file, to compare the tiers by eye.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>

#include "app/session.hpp"
#include "ecs/ecs.hpp"
#include "engine/log/log.hpp"
#include "engine/platform/backend.hpp"
#include "engine/render/png.hpp"
#include "engine/render/quality.hpp"
#include "engine/render/renderer.hpp"
#include "game/core/components.hpp"
#include "game/cubes/cube_view.hpp"
#include "support/offscreen_gl.hpp"

namespace {

using namespace Oxbrine;
using engine::render::Quality;

constexpr glm::ivec2 Size{540, 960};

using offscreen::lookup;
using OffscreenBackend = offscreen::Backend;

offscreen::Egl& egl() {
    static offscreen::Egl e;
    return e;
}

// One settled field per cube count, shared by every tier so that they draw the very same scene.
struct Field {
    std::string dir;
    OffscreenBackend* backend = nullptr;
    std::unique_ptr<oxbrine::app::Session> session;

    explicit Field(int cubes) {
        engine::log::setQuiet(true);
        dir = (std::filesystem::temp_directory_path() /
               ("oxbrine-render-bench-" + std::to_string(::getpid()) + "-" + std::to_string(cubes)))
                  .string();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        auto b = std::make_unique<OffscreenBackend>(Size);
        std::string error;
        if (!b->init(error)) throw std::runtime_error(error);
        backend = b.get();
        session = std::make_unique<oxbrine::app::Session>(
            oxbrine::app::SessionConfig{OXBRINE_TEST_ASSETS_DIR, dir, 1, false, ""}, std::move(b));
        for (int i = 0; i < 10 && !session->world(); ++i) session->runFrame();
        ecs::World& w = *session->world();
        // Layers of cubes where neighbours never share a number, so nothing merges away.
        int made = 0;
        for (int layer = 0; made < cubes; ++layer)
            for (int zi = 0; zi < 10 && made < cubes; ++zi)
                for (int xi = 0; xi < 8 && made < cubes; ++xi, ++made) {
                    const int n = ((xi + zi + layer) % 2 == 0) ? 2 : 4;
                    w.get<SpawnCubeCubeDesc>(w.create()).CubeDesc = {
                        CubeType::None,
                        n << (2 * (layer % 3)),
                        {-3.5f + float(xi), 0.5f + float(layer) * 1.05f, -1.5f + float(zi)},
                        {}};
                }
        // Settled, undrawn: "at rest" must mean it (a cube still rocking redraws the shadow map every
        // frame), and how long a stack takes to settle changes with any change to the physics.
        session->runFrames(300);
        for (int i = 0; i < 30 && !atRest(); ++i) session->runFrames(60);
        if (!atRest())
            std::fprintf(stderr, "render_bench: the field of %d cubes did not come to rest\n", cubes);
        backend->drawing = true;
    }
    bool atRest() {
        ecs::World& w = *session->world();
        for (ecs::Entity e : w.filter<Cube, OnField>())
            if (auto* v = w.get<Cube>(e).view.get())
                if (auto* body = v->Body.get(); body && !body->sleeping()) return false;
        return true;
    }
    ~Field() {
        session.reset();
        std::filesystem::remove_all(dir);
    }
    void shake() {
        ecs::World& w = *session->world();
        for (ecs::Entity e : w.filter<Cube, OnField>())
            if (auto* v = w.get<Cube>(e).view.get())
                if (auto* body = v->Body.get()) body->addImpulse({0.0f, 2.0f, 0.0f});
    }
};

// One game at a time: each holds its data directory's lock and a scene. Released before exit, while
// the engine's process-wide state still stands.
std::unique_ptr<Field> current;
int currentCubes = -1;

Field& field(int cubes) {
    if (!current || currentCubes != cubes) {
        current.reset();
        current = std::make_unique<Field>(cubes);
        currentCubes = cubes;
    }
    return *current;
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Result {
    double fps = 0, cpuMs = 0;
};
// (cubes, moving) -> tier -> result, for the table at the end.
std::map<std::pair<int, int>, std::map<Quality, Result>> results;
std::string shotsDir;

void writeShot(Field& f, int cubes, bool moving, Quality tier) {
    if (shotsDir.empty()) return;
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    if (!f.backend->renderer.readLastFrame(rgb, w, h)) return;
    const std::string name = shotsDir + "/cubes" + std::to_string(cubes) + (moving ? "-moving-" : "-rest-") +
                             std::string(engine::render::qualityName(tier)) + ".png";
    if (!engine::render::writePng(name, w, h, 3, rgb.data()))
        std::fprintf(stderr, "cannot write %s\n", name.c_str());
}

void BM_RenderFrame(benchmark::State& state) {
    const int cubes = int(state.range(0));
    const bool moving = state.range(1) != 0;
    const Quality tier = Quality(state.range(2));
    Field& f = field(cubes);
    f.backend->renderer.setQuality(tier);
    for (int i = 0; i < 3; ++i) f.session->runFrame();  // targets and shadow map made for this tier
    f.backend->renderer.finish();
    long long frames = 0;
    const double cpu0 = processCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (moving && frames % 30 == 0) f.shake();
        f.session->runFrame();
        // The frame counts as done when the rasteriser is, as before a swap.
        f.backend->renderer.finish();
        ++frames;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = processCpuSeconds() - cpu0;
    Result r{double(frames) / std::max(wall, 1e-9), cpu * 1000.0 / double(std::max(1LL, frames))};
    results[{cubes, int(moving)}][tier] = r;
    state.counters["fps"] = r.fps;
    state.counters["cpuMs/frame"] = r.cpuMs;
    state.counters["drawCalls"] = f.backend->renderer.stats().drawCalls;
    state.SetLabel(std::string(engine::render::qualityName(tier)));
    writeShot(f, cubes, moving, tier);
}
BENCHMARK(BM_RenderFrame)
    ->ArgsProduct({{10, 50, 150}, {0, 1}, {int(Quality::Low), int(Quality::Medium), int(Quality::High)}})
    ->ArgNames({"cubes", "moving", "tier"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void printTable() {
    if (results.empty()) return;
    std::printf(
        "\nrenderer: %s; auto starts at %s\n", egl().renderer.c_str(),
        std::string(engine::render::qualityName(engine::render::qualityForRenderer(egl().renderer))).c_str());
    std::printf("%-6s %-7s | %9s %9s %9s | %8s %8s %8s | frame time low : medium : high\n", "cubes", "moving",
                "low fps", "med fps", "high fps", "low cpu", "med cpu", "high cpu");
    for (const auto& [key, tiers] : results) {
        auto get = [&](Quality q) {
            auto it = tiers.find(q);
            return it == tiers.end() ? Result{} : it->second;
        };
        const Result lo = get(Quality::Low), me = get(Quality::Medium), hi = get(Quality::High);
        auto ratio = [&](const Result& r) { return r.fps > 0 && hi.fps > 0 ? hi.fps / r.fps : 0.0; };
        std::printf("%-6d %-7s | %9.1f %9.1f %9.1f | %8.2f %8.2f %8.2f | %.2f : %.2f : 1\n", key.first,
                    key.second ? "yes" : "no", lo.fps, me.fps, hi.fps, lo.cpuMs, me.cpuMs, hi.cpuMs,
                    ratio(lo), ratio(me));
    }
    std::printf("(cpu: ms of process CPU per frame, every thread; ratios: frame time against high)\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::string why;
    if (!egl().open(why)) {
        std::printf("render_bench: skipped: %s\n", why.c_str());
        return 77;
    }
    engine::render::Renderer probe;
    if (!probe.init(lookup, why)) {
        std::printf("render_bench: skipped: %s\n", why.c_str());
        return 77;
    }
    egl().renderer = probe.glRenderer();
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "--shots") {
            shotsDir = argv[i + 1];
            std::filesystem::create_directories(shotsDir);
            for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
            argc -= 2;
            break;
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    current.reset();
    printTable();
    return 0;
}
