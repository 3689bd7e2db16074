// The instance registry of the current game: one slot per type. A registered component whose object
// died counts as absent. Each game context owns one; the static calls reach the current one.
#pragma once
#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <unordered_map>

#include "engine/scene/component.hpp"

namespace engine {

class Registry {
public:
    // The instance stored for T; with createIfNotExists and an empty slot, a default-made one that the
    // registry owns. The game always reads with createIfNotExists false.
    template <class T>
    static T* Get(bool createIfNotExists = false) {
        auto& slots = instance().slots_;
        auto it = slots.find(typeid(T));
        if (it != slots.end()) {
            if (T* p = static_cast<T*>(it->second.get())) return p;
        }
        if (!createIfNotExists) return nullptr;
        if constexpr (std::is_default_constructible_v<T> && !std::is_base_of_v<Component, T>) {
            auto owned = std::make_shared<T>();
            Set<T>(owned.get());
            instance().owned_[typeid(T)] = owned;
            return owned.get();
        } else {
            return nullptr;
        }
    }

    template <class T>
    static void Set(T* p) {
        Slot s;
        if constexpr (std::is_base_of_v<Component, T>) {
            Ref<T> ref(p);
            s.get = [ref]() -> void* { return ref.get(); };
        } else {
            s.get = [p]() -> void* { return p; };
        }
        instance().slots_[typeid(T)] = std::move(s);
        instance().owned_.erase(typeid(T));
    }

private:
    struct Slot {
        std::function<void*()> get;
    };
    static Registry& instance();
    std::unordered_map<std::type_index, Slot> slots_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> owned_;
};

}  // namespace engine
