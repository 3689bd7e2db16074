// Cost of saving the field: JSON text of N cubes, alone and written to a store file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/log/log.hpp"
#include "engine/prefs/pref_store.hpp"
#include "game/persistence/field_state_json.hpp"

namespace {

Oxbrine::FieldState makeField(int cubes) {
    Oxbrine::FieldState s;
    for (int i = 0; i < cubes; ++i) {
        const float f = float(i);
        s.Cubes.push_back({Oxbrine::CubeType(i % 7 == 0),
                           2 << (i % 11),
                           {f * 0.37f - 3.1f, 0.5f, f * 0.113f},
                           {0.0f, f * 7.9f, 0.1f * f}});
    }
    s.CurrentCube = {Oxbrine::CubeType::None, 2, {0.0f, 0.5f, -6.0f}, {}};
    return s;
}

void BM_WriteFieldStateJson(benchmark::State& state) {
    const Oxbrine::FieldState field = makeField(int(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = Oxbrine::WriteFieldState(field);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = double(bytes);
}

void BM_SaveFieldToStore(benchmark::State& state) {
    engine::log::setQuiet(true);
    std::string dir = (std::filesystem::temp_directory_path() / "oxbrine-bench-XXXXXX").string();
    if (!::mkdtemp(dir.data())) {
        state.SkipWithError("cannot make a temporary directory");
        return;
    }
    {
        engine::PrefStore store;
        if (!store.open(dir + "/progress.db").usable()) {
            state.SkipWithError("cannot open the store");
        } else {
            const Oxbrine::FieldState field = makeField(int(state.range(0)));
            for (auto _ : state) {
                if (!store.setString("Field", Oxbrine::WriteFieldState(field))) {
                    state.SkipWithError("write failed");
                    break;
                }
            }
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

BENCHMARK(BM_WriteFieldStateJson)->Arg(10)->Arg(50)->Arg(150);
BENCHMARK(BM_SaveFieldToStore)->Arg(10)->Arg(50)->Arg(150)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
