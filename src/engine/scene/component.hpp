// Base of every scene component: lifecycle steps, physics and pointer callbacks, routines.
#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <type_traits>

#include "engine/scene/handle.hpp"

namespace engine {

class GameObject;
class Transform;
class Collider;
struct Collision;
class Routine;
class LoadContext;

class Component {
public:
    virtual ~Component() = default;
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    GameObject& gameObject() const { return *object_; }
    Transform& transform() const;

    bool enabled = true;
    bool isActiveAndEnabled() const;
    bool started() const { return started_; }

    // Reads the component's fields from content (templates and scenes); every object of the
    // hierarchy exists already, so paths to other objects resolve.
    virtual void load(const nlohmann::json&, LoadContext&) {}

    // Lifecycle, driven by the frame loop (see engine/core/engine.hpp for the order).
    virtual void awake() {}
    virtual void start() {}
    virtual void update() { quiet_ |= kQuietUpdate; }
    virtual void lateUpdate() { quiet_ |= kQuietLateUpdate; }
    virtual void onDestroy() {}

    // Physics callbacks, delivered after each fixed step to components of both objects.
    virtual void onContactBegin(const Collision&) { quiet_ |= kQuietContactBegin; }
    virtual void onContactPersist(const Collision&) { quiet_ |= kQuietContactPersist; }
    virtual void onTriggerBegin(Collider&) { quiet_ |= kQuietTriggerBegin; }
    virtual void onTriggerPersist(Collider&) { quiet_ |= kQuietTriggerPersist; }

    // Most components override few of the per-frame and physics callbacks. The base versions mark
    // the component when first called, and the frame loop and the physics dispatch skip it from then
    // on: a resting field raises a persist event per contact per step, and should not pay a virtual
    // call and an activity check for every component that ignores it.
    enum : uint8_t {
        kQuietUpdate = 1,
        kQuietLateUpdate = 2,
        kQuietContactBegin = 4,
        kQuietContactPersist = 8,
        kQuietTriggerBegin = 16,
        kQuietTriggerPersist = 32,
        kQuietContactAtRest = 64,
    };
    // True when any of the given callbacks is skipped.
    bool quiet(uint8_t callbacks) const { return (quiet_ & callbacks) != 0; }

    // The UI event system reports a click on this object (or a descendant that has no handler).
    virtual void onPointerClick() {}

    // Starts a routine owned by this component's object; it runs until its first wait right away.
    void startRoutine(Routine routine);

protected:
    // For components whose contact persists add nothing while the pair is at rest: such a component
    // hears a pair's persists while it moves and on the step it comes to rest, and not again until it
    // moves (or is formed anew). Others hear a pair at rest on every step.
    void hearContactsAtRestOnce() { quiet_ |= kQuietContactAtRest; }

private:
    friend class GameObject;
    friend class ObjectStore;
    template <class>
    friend class Ref;
    ObjectHandle objectHandle() const;  // out of line: GameObject is incomplete here

    GameObject* object_ = nullptr;
    uint32_t storeIndex_ = 0;    // position in the store's creation-order list
    uint32_t pendingIndex_ = 0;  // position in the store's pending-start list while not started
    // Positions in the store's update and late-update lists; a component leaves a list for good once it
    // is quiet for that step. Which of a step's lists holds it (see ObjectStore::StepList).
    uint32_t updateIndex_ = 0;
    uint32_t lateUpdateIndex_ = 0;
    uint8_t updatePlace_ = 0;
    uint8_t lateUpdatePlace_ = 0;
    uint64_t serial_ = 0;  // creation order; renumbered only by ObjectStore::renew
    bool awoken_ = false;
    bool started_ = false;
    uint8_t quiet_ = 0;  // callbacks this component does not override (see quiet())
};

// The per-frame and physics steps a component class leaves as Component has them: calling one would
// only mark the component quiet, so it is marked when added. This keeps an inactive object's
// components, which are never called, from being visited every frame until they first run.
template <class T>
constexpr uint8_t inheritedSteps() {
    using Step = void (Component::*)();
    using CollisionStep = void (Component::*)(const Collision&);
    using TriggerStep = void (Component::*)(Collider&);
    uint8_t steps = 0;
    if constexpr (requires { requires std::is_same_v<decltype(&T::update), Step>; })
        steps |= Component::kQuietUpdate;
    if constexpr (requires { requires std::is_same_v<decltype(&T::lateUpdate), Step>; })
        steps |= Component::kQuietLateUpdate;
    if constexpr (requires { requires std::is_same_v<decltype(&T::onContactBegin), CollisionStep>; })
        steps |= Component::kQuietContactBegin;
    if constexpr (requires { requires std::is_same_v<decltype(&T::onContactPersist), CollisionStep>; })
        steps |= Component::kQuietContactPersist;
    if constexpr (requires { requires std::is_same_v<decltype(&T::onTriggerBegin), TriggerStep>; })
        steps |= Component::kQuietTriggerBegin;
    if constexpr (requires { requires std::is_same_v<decltype(&T::onTriggerPersist), TriggerStep>; })
        steps |= Component::kQuietTriggerPersist;
    return steps;
}

template <class T>
Ref<T>::Ref(T* component) {
    if (component) {
        object_ = static_cast<const Component*>(component)->objectHandle();
        ptr_ = component;
    }
}

}  // namespace engine
