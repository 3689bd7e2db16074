// Cost of saving the field: JSON text of N cubes, alone and written to a store file. Saves alternate
// between two fields whose texts differ in content and length, as one shot changes the field. Beside
// it, the cost of an integer written to the same store.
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

// The same cubes after a shot has nudged each of them.
Oxbrine::FieldState nudged(Oxbrine::FieldState s) {
    for (Oxbrine::CubeDesc& c : s.Cubes) {
        c.Position += glm::vec3(0.0137f, 0.0f, -0.0071f);
        c.Rotation.y += 0.25f;
    }
    s.CurrentCube.Number *= 2;
    return s;
}

// The field of N cubes and the same after a shot, by turns.
class Alternating {
public:
    explicit Alternating(int cubes) : fields_{makeField(cubes), nudged(makeField(cubes))} {}
    const Oxbrine::FieldState& next() { return fields_[next_++ & 1]; }

private:
    Oxbrine::FieldState fields_[2];
    size_t next_ = 0;
};

void BM_WriteFieldStateJson(benchmark::State& state) {
    Alternating fields(int(state.range(0)));
    // The game keeps its text buffer from save to save.
    std::string text;
    for (auto _ : state) {
        Oxbrine::WriteFieldState(fields.next(), text);
        benchmark::DoNotOptimize(text.data());
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = double(text.size());
}

// Runs `body` on a store in a fresh temporary directory.
template <typename Body>
void withStore(benchmark::State& state, Body body) {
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
            body(store);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

void BM_SaveFieldToStore(benchmark::State& state) {
    withStore(state, [&](engine::PrefStore& store) {
        Alternating fields(int(state.range(0)));
        std::string text;
        for (auto _ : state) {
            Oxbrine::WriteFieldState(fields.next(), text);
            if (!store.setString("Field", text)) {
                state.SkipWithError("write failed");
                break;
            }
        }
    });
}

// A merge stores the score: one integer beside a saved field of N cubes.
void BM_SaveScoreToStore(benchmark::State& state) {
    withStore(state, [&](engine::PrefStore& store) {
        store.setString("Field", Oxbrine::WriteFieldState(makeField(int(state.range(0)))));
        int32_t score = 0;
        for (auto _ : state) {
            if (!store.setInt("CurrentScore", score += 4)) {
                state.SkipWithError("write failed");
                break;
            }
        }
    });
}

BENCHMARK(BM_WriteFieldStateJson)->Arg(10)->Arg(50)->Arg(150);
BENCHMARK(BM_SaveFieldToStore)->Arg(10)->Arg(50)->Arg(150)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveScoreToStore)->Arg(10)->Arg(150)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
