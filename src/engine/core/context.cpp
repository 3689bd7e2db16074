/*
 * Tracks each thread's current context in one thread-local pointer, which the free accessor
 * functions go through, so calling them without a context aborts the process. A new context links
 * itself into a per-thread list and becomes current. Scopes swap the pointer and put the old value
 * back, so nested ones must end in reverse order.
 */
#include "engine/core/context.hpp"

#include <cstdio>
#include <cstdlib>

#include "engine/physics/physics_world.hpp"

namespace engine {
namespace {
thread_local Context* t_current = nullptr;
}  // namespace

Context::Context(std::string assetsDir, uint64_t seed)
    : link_{this}, assets_(std::move(assetsDir)), random_(seed) {
    if (t_current) {
        link_.prev = t_current;
        // Goes in right after the current context, not at the list's end: with A and B linked and
        // A current, a new C gives A, C, B.
        link_.next = t_current->link_.next;
        if (link_.next) link_.next->link_.prev = this;
        t_current->link_.next = this;
    }
    t_current = this;
}

Context::~Context() {
    link_.outer = t_current;
    t_current = this;
    objects_.destroyAll();
    while (!states_.empty()) states_.pop_back();
    physics_.reset();
}

Context::Link::~Link() {
    if (prev) prev->link_.next = next;
    if (next) next->link_.prev = prev;
    // A context that was current falls back to its predecessor, else its successor; otherwise the
    // one current before teardown returns. With A then B made, destroying A leaves B current.
    t_current = outer == self ? (prev ? prev : next) : outer;
}

PhysicsWorld& Context::physics() {
    if (!physics_) physics_ = std::make_unique<PhysicsWorld>();
    return *physics_;
}

void Context::dropPhysics() {
    physics_.reset();
}

Context& context() {
    if (!t_current) {
        std::fputs("oxbrine: no game context on this thread\n", stderr);
        std::abort();
    }
    return *t_current;
}

bool hasContext() {
    return t_current != nullptr;
}

ContextScope::ContextScope(Context& context) : outer_(t_current) {
    t_current = &context;
}
ContextScope::~ContextScope() {
    t_current = outer_;
}

Clock& clock() {
    return context().clock();
}
Random& random() {
    return context().random();
}
Pointer& pointer() {
    return context().pointer();
}
Routines& routines() {
    return context().routines();
}
Tweens& tweens() {
    return context().tweens();
}
rx::MainThreadQueue& rx::mainThreadQueue() {
    return context().queue();
}
PhysicsWorld& physics() {
    return context().physics();
}
Assets& assets() {
    return context().assets();
}

}  // namespace engine

ecs::WorldTable* ecs::currentWorlds() {
    return engine::hasContext() ? &engine::context().worlds() : nullptr;
}
