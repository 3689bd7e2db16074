#include "engine/core/engine.hpp"

#include <chrono>

#include "engine/ui/ui.hpp"

namespace engine {
namespace {
Engine* g_engine = nullptr;

double wallSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

Clock& clock() {
    static Clock fallback;
    return g_engine ? g_engine->clock() : fallback;
}

Random& random() {
    static Random fallback;
    return g_engine ? g_engine->random() : fallback;
}

Pointer& pointer() {
    static Pointer fallback;
    return g_engine ? g_engine->pointer() : fallback;
}

Routines& routines() {
    static Routines fallback;
    return g_engine ? g_engine->routines() : fallback;
}

Tweens& tweens() {
    static Tweens fallback;
    return g_engine ? g_engine->tweens() : fallback;
}

rx::MainThreadQueue& rx::mainThreadQueue() {
    static MainThreadQueue fallback;
    return g_engine ? g_engine->queue() : fallback;
}

PhysicsWorld& physics() {
    if (g_engine) return g_engine->physics();
    static PhysicsWorld* fallback = new PhysicsWorld();  // for pieces tested without an engine
    return *fallback;
}

Assets& assets() {
    static Assets fallback(".");
    return g_engine ? g_engine->assets() : fallback;
}

Engine::Engine(EngineConfig config, std::unique_ptr<Backend> backend)
    : config_(std::move(config)),
      backend_(std::move(backend)),
      assets_(config_.assetsDir),
      random_(config_.seed),
      physics_(std::make_unique<PhysicsWorld>()),
      previous_(g_engine) {
    g_engine = this;
    startWall_ = wallSeconds();
    objects_.setDestroyListener([this](GameObject&) {});
}

Engine::~Engine() {
    objects_.destroyAll();
    if (g_engine == this) g_engine = previous_;
}

Engine* Engine::current() { return g_engine; }

void Engine::loadSceneNow(const std::string& name) { performSceneLoad(name); }

void Engine::performSceneLoad(const std::string& name) {
    objects_.destroyNonPersistent();
    objects_.destroyMarked();
    routines_.prune();
    tweens_.prune();
    physics_ = std::make_unique<PhysicsWorld>();
    physicsAccumulator_ = 0.0;
    sceneName_ = name;
    assets_.instantiateScene(name);
}

void Engine::runFrame() {
    // 1. Clocks.
    const float dt = backend_->frameDuration();
    if (clock_.frameCount > 0) clock_.time += clock_.deltaTime;
    clock_.deltaTime = dt;
    clock_.frameCount += 1;
    clock_.realtime = wallSeconds() - startWall_;
    queue_.beginFrame();
    const double simStart = wallSeconds();

    // 2. Input.
    pointer_.down = pointer_.up = false;
    backend_->pollInput(pointer_, quit_);
    if (pointerSource_) pointerSource_(pointer_);
    ui::processPointer(pointer_, backend_->screenSize());

    // 3. Physics at the fixed step.
    physicsAccumulator_ += dt;
    int steps = 0;
    while (physicsAccumulator_ >= PhysicsWorld::FixedStep - 1e-9) {
        physicsAccumulator_ -= PhysicsWorld::FixedStep;
        if (steps++ < config_.maxPhysicsStepsPerFrame) physics_->step(PhysicsWorld::FixedStep);
    }

    // 4. Start, 5. Update.
    objects_.startPending();
    objects_.updateAll();

    // 6. Routines, 7. tweens and the main-thread queue.
    routines_.resume();
    tweens_.advance(dt);
    queue_.run();
    lastSimSeconds_ = wallSeconds() - simStart;

    // 8. Late update and render.
    objects_.lateUpdateAll();
    backend_->render();

    // 9. End of frame.
    objects_.destroyMarked();
    routines_.prune();
    tweens_.prune();
    if (!pendingScene_.empty()) {
        std::string name;
        name.swap(pendingScene_);
        performSceneLoad(name);
    }
}

}  // namespace engine
