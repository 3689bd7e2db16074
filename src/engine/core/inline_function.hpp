// A callable held inside the object itself: what std::function does for the small closures of tweens
// and timers, without the heap. std::function keeps only 16 bytes in place, so a closure holding a
// reference and a counter already allocates; here a closure that does not fit fails to compile rather
// than allocating. Move-only: whoever keeps one hands it on.
#pragma once
#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace engine {

template <class Signature, std::size_t Capacity = 48>
class InlineFunction;

template <class R, class... Args, std::size_t Capacity>
class InlineFunction<R(Args...), Capacity> {
public:
    static constexpr std::size_t capacity = Capacity;

    InlineFunction() noexcept = default;
    InlineFunction(std::nullptr_t) noexcept {}

    template <
        class F, class D = std::decay_t<F>,
        class = std::enable_if_t<!std::is_same_v<D, InlineFunction> && std::is_invocable_r_v<R, D&, Args...>>>
    InlineFunction(F&& f) {
        static_assert(sizeof(D) <= Capacity, "the closure is larger than the room kept for it");
        static_assert(alignof(D) <= alignof(std::max_align_t), "the closure needs a stricter alignment");
        static_assert(std::is_nothrow_move_constructible_v<D>, "the closure must move without throwing");
        ::new (static_cast<void*>(storage_)) D(std::forward<F>(f));
        ops_ = &kOps<D>;
    }

    InlineFunction(InlineFunction&& other) noexcept { take(other); }
    InlineFunction& operator=(InlineFunction&& other) noexcept {
        if (this != &other) {
            reset();
            take(other);
        }
        return *this;
    }
    InlineFunction& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }
    InlineFunction(const InlineFunction&) = delete;
    InlineFunction& operator=(const InlineFunction&) = delete;
    ~InlineFunction() { reset(); }

    explicit operator bool() const noexcept { return ops_ != nullptr; }

    // As std::function: calling an empty one throws.
    R operator()(Args... args) const {
        if (!ops_) throw std::bad_function_call();
        return ops_->call(storage_, std::forward<Args>(args)...);
    }

private:
    struct Ops {
        R (*call)(void*, Args&&...);
        void (*move)(void* to, void* from) noexcept;  // and destroys the source
        void (*destroy)(void*) noexcept;
    };
    template <class D>
    static constexpr Ops kOps{
        [](void* f, Args&&... args) -> R { return (*static_cast<D*>(f))(std::forward<Args>(args)...); },
        [](void* to, void* from) noexcept {
            ::new (to) D(std::move(*static_cast<D*>(from)));
            static_cast<D*>(from)->~D();
        },
        [](void* f) noexcept { static_cast<D*>(f)->~D(); },
    };

    void take(InlineFunction& other) noexcept {
        if (!other.ops_) return;
        other.ops_->move(storage_, other.storage_);
        ops_ = other.ops_;
        other.ops_ = nullptr;
    }
    void reset() noexcept {
        if (!ops_) return;
        const Ops* ops = ops_;
        ops_ = nullptr;
        ops->destroy(storage_);
    }

    // Mutable as std::function's target is: a const call may change the closure's own state.
    alignas(std::max_align_t) mutable unsigned char storage_[Capacity];
    const Ops* ops_ = nullptr;
};

}  // namespace engine
