// Weak references to scene objects and their components: alive() tells whether the target still exists.
#pragma once
#include <cstdint>

namespace engine {

class GameObject;

// A slot index and a generation; generation 0 is the null handle.
struct ObjectHandle {
    uint32_t index = 0;
    uint32_t generation = 0;

    GameObject* get() const;
    bool alive() const { return get() != nullptr; }
    explicit operator bool() const { return alive(); }
    bool operator==(const ObjectHandle&) const = default;
};

// A component pointer guarded by its object's handle. Components live exactly as long as their
// object, so the pointer is valid whenever the handle is alive.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* component);  // NOLINT: implicit on purpose, a Ref is assigned from a component pointer.

    T* get() const { return object_.alive() ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    bool alive() const { return get() != nullptr; }
    explicit operator bool() const { return alive(); }
    void reset() { *this = Ref(); }
    ObjectHandle object() const { return object_; }
    // The pointer without the liveness check, for a holder that knows its target still exists under a
    // new handle (see ObjectStore::reissue); assign it back to renew the reference.
    T* unchecked() const { return ptr_; }
    bool operator==(const Ref& o) const { return object_ == o.object_ && ptr_ == o.ptr_; }

private:
    ObjectHandle object_{};
    T* ptr_ = nullptr;
};

}  // namespace engine
