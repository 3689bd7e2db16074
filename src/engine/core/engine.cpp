#include "engine/core/engine.hpp"

#include <chrono>

#include "engine/ui/ui.hpp"

namespace engine {
namespace {
double wallSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

Engine::Engine(EngineConfig config, std::unique_ptr<Backend> backend)
    : config_(std::move(config)), backend_(std::move(backend)), context_(config_.assetsDir, config_.seed) {
    context_.engine_ = this;
    startWall_ = wallSeconds();
}

Engine::~Engine() {
    ContextScope scope(context_);
    context_.objects().destroyAll();
    context_.engine_ = nullptr;
}

bool loadScene(const std::string& name) {
    Engine* e = hasContext() ? context().engine() : nullptr;
    if (e) e->loadScene(name);
    return e != nullptr;
}

void Engine::loadSceneNow(const std::string& name) {
    ContextScope scope(context_);
    performSceneLoad(name);
}

void Engine::performSceneLoad(const std::string& name) {
    ObjectStore& objects = context_.objects();
    objects.destroyNonPersistent();
    objects.destroyMarked();
    context_.routines().prune();
    context_.tweens().prune();
    context_.dropPhysics();
    physicsAccumulator_ = 0.0;
    sceneName_ = name;
    context_.assets().instantiateScene(name);
}

void Engine::runFrame() {
    ContextScope scope(context_);
    Clock& clock = context_.clock();
    Pointer& pointer = context_.pointer();
    rx::MainThreadQueue& queue = context_.queue();
    ObjectStore& objects = context_.objects();

    // 1. Clocks.
    const float dt = backend_->frameDuration();
    if (clock.frameCount > 0) clock.time += clock.deltaTime;
    clock.deltaTime = dt;
    clock.frameCount += 1;
    clock.realtime = wallSeconds() - startWall_;
    queue.beginFrame();
    const double simStart = wallSeconds();

    // 2. Input.
    pointer.down = pointer.up = false;
    backend_->pollInput(pointer, quit_);
    if (pointerSource_) pointerSource_(pointer);
    ui::processPointer(pointer, backend_->screenSize());

    // 3. Physics at the fixed step; a scene with nothing physical has no world to step.
    physicsAccumulator_ += dt;
    int steps = 0;
    PhysicsWorld* world = context_.physicsIfMade();
    while (physicsAccumulator_ >= PhysicsWorld::FixedStep - 1e-9) {
        physicsAccumulator_ -= PhysicsWorld::FixedStep;
        if (world && steps++ < config_.maxPhysicsStepsPerFrame) world->step(PhysicsWorld::FixedStep);
    }

    // 4. Start, 5. Update.
    objects.startPending();
    objects.updateAll();

    // 6. Routines, 7. tweens and the main-thread queue.
    context_.routines().resume();
    context_.tweens().advance(dt);
    queue.run();
    lastSimSeconds_ = wallSeconds() - simStart;

    // 8. Late update and render.
    objects.lateUpdateAll();
    backend_->render();

    // 9. End of frame.
    objects.destroyMarked();
    context_.routines().prune();
    context_.tweens().prune();
    if (!pendingScene_.empty()) {
        std::string name;
        name.swap(pendingScene_);
        performSceneLoad(name);
    }
}

}  // namespace engine
