// Base of every scene component: lifecycle steps, physics and pointer callbacks, routines.
#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>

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
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onDestroy() {}

    // Physics callbacks, delivered after each fixed step to components of both objects.
    virtual void onContactBegin(const Collision&) {}
    virtual void onContactPersist(const Collision&) {}
    virtual void onTriggerBegin(Collider&) {}
    virtual void onTriggerPersist(Collider&) {}

    // The UI event system reports a click on this object (or a descendant that has no handler).
    virtual void onPointerClick() {}

    // Starts a routine owned by this component's object; it runs until its first wait right away.
    void startRoutine(Routine routine);

private:
    friend class GameObject;
    friend class ObjectStore;
    template <class>
    friend class Ref;
    ObjectHandle objectHandle() const;  // out of line: GameObject is incomplete here

    GameObject* object_ = nullptr;
    uint32_t storeIndex_ = 0;    // position in the store's creation-order list
    uint32_t pendingIndex_ = 0;  // position in the store's pending-start list while not started
    bool awoken_ = false;
    bool started_ = false;
};

template <class T>
Ref<T>::Ref(T* component) {
    if (component) {
        object_ = static_cast<const Component*>(component)->objectHandle();
        ptr_ = component;
    }
}

}  // namespace engine
