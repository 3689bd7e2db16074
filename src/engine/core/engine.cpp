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

bool paused() {
    const Engine* e = hasContext() ? context().engine() : nullptr;
    return e && e->paused();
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

    // 1. Clocks; a paused game's time stands still (its frames are still paced by the backend).
    paused_ = backend_->inBackground();
    const float measured = backend_->frameDuration();
    const float dt = paused_ ? 0.0f : measured;
    if (clock.frameCount > 0) clock.time += clock.deltaTime;
    clock.deltaTime = dt;
    clock.frameCount += 1;
    clock.realtime = wallSeconds() - startWall_;
    queue.beginFrame();
    const double simStart = wallSeconds();

    // 2. Input. While paused the pointer keeps its last state, whatever drives it, so a drag neither
    // shoots nor starts.
    Keyboard& keys = keyboard();
    pointer.down = pointer.up = false;
    keys.beginFrame();
    const Pointer before = pointer;
    backend_->pollInput(pointer, quit_);
    if (keySource_) keySource_(keys);
    const glm::vec2 screen = backend_->screenSize();
    if (!paused_) {
        ui::processKeys(keys, screen);
        aimWithKeys(keys, pointer, screen, dt);
    }
    if (pointerSource_) pointerSource_(pointer);
    if (paused_) {
        pointer = before;
        keys = Keyboard{};
    }
    ui::processPointer(pointer, screen);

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

    // Escape that no screen backed out of ends the game.
    if (keys.back) quit_ = true;

    // 6. Routines, 7. tweens and the main-thread queue.
    if (!paused_) {
        context_.routines().resume();
        context_.tweens().advance(dt);
    }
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
