// Routines on C++20 coroutines: co_await nextFrame() or seconds(s) (frame clock). A routine belongs to
// a scene object and is cancelled when that object is destroyed.
#pragma once
#include <coroutine>
#include <exception>
#include <vector>

#include "engine/scene/handle.hpp"

namespace engine {

class Routine {
public:
    struct promise_type {
        enum class Wait { None, Frame, Seconds } wait = Wait::None;
        double until = 0.0;            // frame clock time for Seconds
        unsigned long long frame = 0;  // frame number the wait began in, for Frame

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        // Rethrown to whoever resumed the routine (the frame loop), which drops the routine.
        void unhandled_exception() { throw; }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = o.h_;
            o.h_ = {};
        }
        return *this;
    }
    ~Routine() {
        if (h_) h_.destroy();
    }
    Handle release() {
        Handle h = h_;
        h_ = {};
        return h;
    }

private:
    Handle h_{};
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
inline NextFrame nextFrame() {
    return {};
}
inline WaitSeconds seconds(double s) {
    return {s};
}

class Routines {
public:
    ~Routines();
    // Runs the routine up to its first wait, then keeps it if it is not done.
    void start(ObjectHandle owner, Routine routine);
    // Resumes routines whose wait is over; drops those whose owner is gone.
    void resume();
    // Destroys the routines of owners that are gone.
    void prune();
    size_t count() const { return items_.size(); }

private:
    struct Item {
        ObjectHandle owner;
        Routine::Handle handle;
    };
    std::vector<Item> items_;
    std::vector<Item> scratch_;
};

// The running engine's routines.
Routines& routines();

}  // namespace engine
