/*
 * Links objects into a tree and answers questions about it by following parent and child pointers.
 * Changes of activity or parent raise version counters in the store, which cached answers and the
 * store's step passes compare with their own copies. Attached components are owned here but
 * registered with the store, which wakes and steps them.
 */
#include "engine/scene/game_object.hpp"

#include <algorithm>
#include <atomic>

#include "engine/scene/object_store.hpp"

namespace engine {

GameObject::GameObject(ObjectStore& store, ObjectHandle handle, std::string n)
    : name(std::move(n)), store_(store), handle_(handle), transform_(*this) {}

GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
    // One change anywhere in the store outdates the cached answer of each object; the next call
    // walks up to the first inactive ancestor again.
    if (activeVersion_ != store_.hierarchyVersion_) {
        activeInHierarchy_ = true;
        for (const GameObject* o = this; o; o = o->parent_)
            if (!o->active_) {
                activeInHierarchy_ = false;
                break;
            }
        activeVersion_ = store_.hierarchyVersion_;
    }
    return activeInHierarchy_;
}

void GameObject::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    ++store_.hierarchyVersion_;
    // Hiding needs no such mark: the step pass itself moves hidden components to its idle list,
    // and this makes it look there again.
    if (active) ++store_.shownVersion_;
}

bool GameObject::persistent() const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (o->persistent_) return true;
    return false;
}

GameObject* GameObject::findChild(const std::string& path) const {
    const GameObject* cur = this;
    size_t start = 0;
    while (cur && start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string part =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Empty and "." parts stay at the current object, so "a//b" finds the same as "a/b" and an
        // empty path returns this object.
        if (!part.empty() && part != ".") {
            const GameObject* next = nullptr;
            for (auto* c : cur->children_)
                if (c->name == part) {
                    next = c;
                    break;
                }
            cur = next;
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return const_cast<GameObject*>(cur);
}

void GameObject::setParent(GameObject* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    // Read before relinking, so that the pose put back below is the one held under the old parent.
    const glm::vec3 pos = transform_.position();
    const glm::quat rot = transform_.rotation();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    } else {
        auto& roots = store_.roots_;
        roots.erase(std::remove(roots.begin(), roots.end(), this), roots.end());
    }
    parent_ = parent;
    ++store_.hierarchyVersion_;
    // Leaving an inactive parent can show this object without setActive being called.
    ++store_.shownVersion_;
    if (parent_)
        parent_->children_.push_back(this);
    else
        store_.roots_.push_back(this);
    if (worldPositionStays) {
        transform_.setPosition(pos);
        transform_.setRotation(rot);
    }
}

uint32_t GameObject::nextLookupType() {
    static std::atomic<uint32_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

void GameObject::remember(uint32_t type, void* found) const {
    Lookup* slot = nullptr;
    for (Lookup& l : lookups_)
        if (l.type == type) slot = &l;
    if (!slot) {
        // With no slot for this type, the slots are overwritten in turn: a ninth type replaces the
        // first.
        slot = &lookups_[nextLookup_];
        nextLookup_ = uint8_t((nextLookup_ + 1) % lookups_.size());
    }
    *slot = Lookup{type, uint32_t(components_.size()), found};
}

void GameObject::attach(std::unique_ptr<Component> component) {
    component->object_ = this;
    Component& c = *component;
    components_.push_back(std::move(component));
    // Comes last because, outside a batch, this calls awake(), which may already use the object
    // and its component list.
    store_.registerComponent(c);
}

}  // namespace engine
