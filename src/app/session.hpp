// One run of the game: the engine with its backend, the content types, the progress store, and the
// boot scene. The executable and the scenario tests both build the game through this.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/core/engine.hpp"
#include "engine/prefs/pref_store.hpp"
#include "game/core/enums.hpp"

namespace ecs {
class World;
}

namespace oxbrine::app {

struct SessionConfig {
    std::string assetsDir;
    std::string dataDir;
    uint64_t seed = 1;
    bool audio = false;
    std::string remoteSettings;  // file path or URL; empty for defaults only
    std::string adNetwork;       // the ad network's profile (JSON file); empty for the built-in one
    // Sees the progress store once it is open, before the game reads it (a recording notes what the
    // run starts from; a replay puts it back).
    std::function<void(engine::PrefStore&)> onStoreOpened;
};

class Session {
public:
    // Throws std::runtime_error with a one-line message when the progress store cannot be used
    // (for example, another game holds it).
    Session(const SessionConfig& config, std::unique_ptr<engine::Backend> backend);
    ~Session();

    engine::Engine& engine() { return *engine_; }
    void runFrame() { engine_->runFrame(); }
    void runFrames(int n) {
        for (int i = 0; i < n; ++i) engine_->runFrame();
    }

    // The current game scene's world and state (null / None between scenes).
    ecs::World* world() const;
    Oxbrine::State state() const;
    int fieldCubes() const;

    // The summary line of the run.
    std::string summaryJson(long long frames, double msPerFrame, double p99FrameMs) const;

private:
    engine::PrefStore store_;
    std::unique_ptr<engine::Engine> engine_;
};

// Registers every content type (engine and game) once per process.
void registerContentTypes();

}  // namespace oxbrine::app
