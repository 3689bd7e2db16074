// The engine: owns the game's context (scene objects, clocks, physics world, routines, tweens,
// main-thread queue and every per-game state) and the backend, and runs one frame in a fixed order
// that the whole game relies on:
//
//   1. Clocks: frame clock = game time at the start of this frame; frame duration; real-time clock.
//   2. Input: the backend fills the pointer and keyboard records (then scripted sources, if set); the
//      UI takes Tab and Enter for its buttons, and aiming keys drive the pointer.
//   3. Physics: fixed steps of 0.02 s while the accumulator allows (0, 1 or more per frame); after
//      each step, contact and trigger callbacks go to the components of both objects.
//   4. Start: components created since the last frame get their start step.
//   5. Update: active components in creation order (the game's pipeline runs here, once).
//   6. Routines: resume those waiting for a frame or whose wait has run out.
//   7. Tweens, timers and the main-thread queue advance and run their completions.
//   8. Late update, then render (window backend only).
//   While the backend is in the background the game is paused: the frame's duration is 0, input is
//   frozen, and physics, routines and tweens stand still (start, update and late update still run, so
//   the game can save and show that it is paused).
//   Escape that nothing claimed during update quits.
//   9. End of frame: objects marked for destruction are destroyed (children with them); a requested
//      scene load happens last.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/context.hpp"
#include "engine/input/keyboard.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/platform/backend.hpp"

namespace engine {

struct EngineConfig {
    std::string assetsDir;
    uint64_t seed = 1;
    int maxPhysicsStepsPerFrame = 8;  // keeps a slow frame from snowballing
};

class Engine {
public:
    Engine(EngineConfig config, std::unique_ptr<Backend> backend);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Context& context() { return context_; }
    ObjectStore& objects() { return context_.objects(); }
    Assets& assets() { return context_.assets(); }
    Clock& clock() { return context_.clock(); }
    Random& random() { return context_.random(); }
    Routines& routines() { return context_.routines(); }
    Tweens& tweens() { return context_.tweens(); }
    rx::MainThreadQueue& queue() { return context_.queue(); }
    Pointer& pointer() { return context_.pointer(); }
    Backend& backend() { return *backend_; }
    PhysicsWorld& physics() { return context_.physics(); }

    // Replaces every object that does not survive scene loads with the scene's objects, at the end of
    // the frame. The old physics world is freed first; the scene gets a new one.
    void loadScene(const std::string& name) { pendingScene_ = name; }
    // The same, at once (before the first frame).
    void loadSceneNow(const std::string& name);
    const std::string& sceneName() const { return sceneName_; }

    // Scripted input (tests, the autoplayer): runs after the backend in step 2 and may rewrite the record.
    void setPointerSource(std::function<void(Pointer&)> source) { pointerSource_ = std::move(source); }
    // Scripted keys (tests): runs after the backend in step 2, before the keys are used.
    void setKeySource(std::function<void(Keyboard&)> source) { keySource_ = std::move(source); }
    // Whether this frame runs paused (the backend was in the background when it began).
    bool paused() const { return paused_; }

    // Runs with this engine's context current on the calling thread.
    void runFrame();
    void requestQuit() { quit_ = true; }
    bool quitRequested() const { return quit_; }

    // Seconds spent in steps 2 to 7 of the last frame (simulation and game logic, no rendering or waiting).
    double lastSimulationSeconds() const { return lastSimSeconds_; }

private:
    void performSceneLoad(const std::string& name);

    EngineConfig config_;
    std::unique_ptr<Backend> backend_;
    // Declared after the backend so that every object is gone before the window it drew to.
    Context context_;
    std::function<void(Pointer&)> pointerSource_;
    std::function<void(Keyboard&)> keySource_;
    std::string pendingScene_;
    std::string sceneName_;
    double physicsAccumulator_ = 0.0;
    double startWall_ = 0.0;
    double lastSimSeconds_ = 0.0;
    bool quit_ = false;
    bool paused_ = false;
};

// Whether the current context's engine runs this frame paused; false without one.
bool paused();

// Asks the engine of the current context to load a scene at the end of the frame; false without one.
bool loadScene(const std::string& name);

}  // namespace engine
