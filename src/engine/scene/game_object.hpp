// A scene object: name, tag, layer, active flag, hierarchy, transform and components.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/component.hpp"
#include "engine/scene/handle.hpp"
#include "engine/scene/transform.hpp"

namespace engine {

class ObjectStore;

class GameObject {
public:
    GameObject(ObjectStore& store, ObjectHandle handle, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    std::string name;
    std::string tag;
    int layer = 0;

    ObjectHandle handle() const { return handle_; }
    ObjectStore& store() const { return store_; }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void setActive(bool active);

    // Survives scene loads, with its whole hierarchy.
    void setPersistent(bool persistent) { persistent_ = persistent; }
    bool persistent() const;
    bool destroying() const { return destroying_; }

    GameObject* parent() const { return parent_; }
    const std::vector<GameObject*>& children() const { return children_; }
    GameObject* findChild(const std::string& path) const;  // "a/b" relative to this object
    void setParent(GameObject* parent, bool worldPositionStays = true);

    template <class T, class... Args>
    T& add(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        static_cast<Component&>(ref).quiet_ |= inheritedSteps<T>();
        attach(std::move(owned));
        return ref;
    }
    // The first component that is a T. Components are only ever appended, so a component found stays
    // the answer, and none found stays so while no component is added: both are remembered by type.
    template <class T>
    T* get() const {
        const uint32_t type = lookupType<T>();
        for (const Lookup& l : lookups_)
            if (l.type == type && (l.found || l.count == components_.size())) return static_cast<T*>(l.found);
        T* found = nullptr;
        for (auto& c : components_)
            if ((found = dynamic_cast<T*>(c.get()))) break;
        remember(type, found);
        return found;
    }
    // On this object or its nearest ancestor that has one.
    template <class T>
    T* getInParent() const {
        for (const GameObject* o = this; o; o = o->parent_)
            if (auto* t = o->get<T>()) return t;
        return nullptr;
    }
    // Depth first, this object included; inactive objects included.
    template <class T>
    T* getInChildren() const {
        if (auto* t = get<T>()) return t;
        for (auto* c : children_)
            if (auto* t = c->getInChildren<T>()) return t;
        return nullptr;
    }
    template <class T>
    void getAllInChildren(std::vector<T*>& out) const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (auto* c : children_) c->getAllInChildren(out);
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

private:
    friend class ObjectStore;
    void attach(std::unique_ptr<Component> component);

    static uint32_t nextLookupType();
    template <class T>
    static uint32_t lookupType() {
        static const uint32_t type = nextLookupType();
        return type;
    }
    struct Lookup {
        uint32_t type = 0;   // 0: unused
        uint32_t count = 0;  // components when it was made
        void* found = nullptr;
    };
    void remember(uint32_t type, void* found) const;
    mutable std::array<Lookup, 8> lookups_{};  // the UI hit test alone asks for five types
    mutable uint8_t nextLookup_ = 0;

    ObjectStore& store_;
    ObjectHandle handle_;
    Transform transform_;
    bool active_ = true;
    mutable bool activeInHierarchy_ = true;
    mutable uint64_t activeVersion_ = 0;  // the store's hierarchy version activeInHierarchy_ was read at
    bool persistent_ = false;
    bool destroying_ = false;
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace engine
