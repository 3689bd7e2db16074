// The one owner of a running game's changing state. Everything a game changes lives here or in a
// state object it owns, so two games never meet and a new one starts clean. Each thread has one
// current context, the only way in for code without one at hand: a new context becomes current on its
// thread, a ContextScope makes another one current for a while (the engine does so for each frame),
// and a destroyed one hands the thread back to the one before it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "ecs/ecs.hpp"
#include "engine/input/pointer.hpp"
#include "engine/random/random.hpp"
#include "engine/registry/registry.hpp"
#include "engine/routine/routine.hpp"
#include "engine/rx/observable.hpp"
#include "engine/scene/content.hpp"
#include "engine/scene/object_store.hpp"
#include "engine/time/clock.hpp"
#include "engine/tween/tween.hpp"

namespace engine {

class Engine;
class PhysicsWorld;

class Context {
public:
    explicit Context(std::string assetsDir = ".", uint64_t seed = 1);
    // Current for its whole teardown: destroys every object first, while the states they may reach are
    // still there; then the states, last made first; then the rest.
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    ObjectStore& objects() { return objects_; }
    ecs::WorldTable& worlds() { return worlds_; }
    Registry& registry() { return registry_; }
    Assets& assets() { return assets_; }
    Clock& clock() { return clock_; }
    Random& random() { return random_; }
    Pointer& pointer() { return pointer_; }
    Routines& routines() { return routines_; }
    Tweens& tweens() { return tweens_; }
    rx::MainThreadQueue& queue() { return queue_; }

    // The physics world, made on first use; dropping it frees the old world before a scene builds its
    // own.
    PhysicsWorld& physics();
    PhysicsWorld* physicsIfMade() { return physics_.get(); }
    void dropPhysics();

    // The engine running this context, if any.
    Engine* engine() const { return engine_; }

    // A piece's own per-game state: made (default-constructed) on first use, destroyed with the context.
    template <class T>
    T& state() {
        // One executable, so each type has one type_info: its address is its identity.
        for (const StateSlot& s : states_)
            if (s.type == &typeid(T)) return *static_cast<T*>(s.object.get());
        auto owned = std::make_unique<T>();
        T& ref = *owned;
        states_.push_back({&typeid(T), Erased(owned.release(), [](void* p) { delete static_cast<T*>(p); })});
        return ref;
    }

private:
    friend class Engine;
    using Erased = std::unique_ptr<void, void (*)(void*)>;
    struct StateSlot {
        const std::type_info* type;
        Erased object;
    };

    // Declared first, so it goes last: it keeps this context current through the teardown of every
    // other member and then hands the thread back.
    struct Link {
        Context* self;
        Context* prev = nullptr;  // live contexts of this thread, in the order they were linked
        Context* next = nullptr;
        Context* outer = nullptr;  // current when teardown began
        ~Link();
    } link_;
    Engine* engine_ = nullptr;
    ecs::WorldTable worlds_;
    Registry registry_;
    Assets assets_;
    Clock clock_;
    Random random_;
    Pointer pointer_;
    Routines routines_;
    Tweens tweens_;
    rx::MainThreadQueue queue_;
    ObjectStore objects_;
    std::vector<StateSlot> states_;
    std::unique_ptr<PhysicsWorld> physics_;
};

// The context current on this thread; aborts with a message when there is none.
Context& context();
bool hasContext();

// Makes a context current on this thread until the scope ends.
class ContextScope {
public:
    explicit ContextScope(Context& context);
    ~ContextScope();
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    Context* outer_;
};

}  // namespace engine
