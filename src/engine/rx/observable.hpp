// A small reactive facility: single-value observables, delay, finally, subscriptions, and the
// main-thread queue through which work from other threads (or SDK callbacks) reaches the game.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine::rx {

namespace detail {
// Finally steps to run on dispose. Producers only see the alive flag, so the subscribe() call in
// progress collects them here.
struct DisposeHooks {
    std::vector<std::function<void()>> fns;
};
inline thread_local DisposeHooks* t_subscribing = nullptr;
}  // namespace detail

// Cancels a subscription; disposing twice is harmless.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<bool> alive) : alive_(std::move(alive)) {}
    Subscription(std::shared_ptr<bool> alive, std::shared_ptr<detail::DisposeHooks> hooks)
        : alive_(std::move(alive)), hooks_(std::move(hooks)) {}
    void dispose() {
        if (!alive_ || !*alive_) return;
        *alive_ = false;
        if (hooks_) {
            auto fns = std::move(hooks_->fns);
            for (auto& fn : fns) fn();
        }
    }
    bool disposed() const { return !alive_ || !*alive_; }

private:
    std::shared_ptr<bool> alive_;
    std::shared_ptr<detail::DisposeHooks> hooks_;
};

template <class T>
struct Observer {
    std::function<void(const T&)> onNext;
    std::function<void(const std::string&)> onError;
    std::function<void()> onCompleted;
};

// A cold sequence: each subscription runs the producer once. Values are delivered synchronously when
// the producer already knows them.
template <class T>
class Observable {
public:
    using Emit = std::function<void(const T&)>;
    using Producer = std::function<void(std::shared_ptr<Observer<T>>, std::shared_ptr<bool> alive)>;

    explicit Observable(Producer p) : producer_(std::move(p)) {}

    // One value, then completion, during subscription.
    static Observable just(T value) {
        return Observable([value](auto obs, auto alive) {
            if (*alive && obs->onNext) obs->onNext(value);
            if (*alive && obs->onCompleted) obs->onCompleted();
        });
    }

    Subscription subscribe(std::function<void(const T&)> onNext,
                           std::function<void(const std::string&)> onError = {},
                           std::function<void()> onCompleted = {}) const {
        auto alive = std::make_shared<bool>(true);
        auto obs = std::make_shared<Observer<T>>(
            Observer<T>{std::move(onNext), std::move(onError), std::move(onCompleted)});
        auto hooks = std::make_shared<detail::DisposeHooks>();
        struct Scope {
            detail::DisposeHooks* saved;
            ~Scope() { detail::t_subscribing = saved; }
        } scope{detail::t_subscribing};
        detail::t_subscribing = hooks.get();
        producer_(obs, alive);
        return Subscription(alive, std::move(hooks));
    }

    // Runs fn once when the sequence completes, fails, or is disposed before either.
    Observable finally(std::function<void()> fn) const {
        auto src = producer_;
        return Observable([src, fn](auto obs, auto alive) {
            auto once = std::make_shared<bool>(false);
            auto fire = [fn, once] {
                if (!*once) {
                    *once = true;
                    fn();
                }
            };
            if (detail::t_subscribing) detail::t_subscribing->fns.push_back(fire);
            auto inner = std::make_shared<Observer<T>>(Observer<T>{[obs, alive](const T& v) {
                                                                       if (*alive && obs->onNext)
                                                                           obs->onNext(v);
                                                                   },
                                                                   [obs, alive, fire](const std::string& e) {
                                                                       if (*alive && obs->onError)
                                                                           obs->onError(e);
                                                                       fire();
                                                                   },
                                                                   [obs, alive, fire] {
                                                                       if (*alive && obs->onCompleted)
                                                                           obs->onCompleted();
                                                                       fire();
                                                                   }});
            src(inner, alive);
        });
    }

    // Defers each notification by `seconds` using the scheduler function (seconds, work).
    Observable delay(double seconds, std::function<void(double, std::function<void()>)> schedule) const {
        auto src = producer_;
        return Observable([src, seconds, schedule](auto obs, auto alive) {
            auto inner = std::make_shared<Observer<T>>(
                Observer<T>{[obs, alive, seconds, schedule](const T& v) {
                                schedule(seconds, [obs, alive, v] {
                                    if (*alive && obs->onNext) obs->onNext(v);
                                });
                            },
                            [obs, alive, seconds, schedule](const std::string& e) {
                                schedule(seconds, [obs, alive, e] {
                                    if (*alive && obs->onError) obs->onError(e);
                                });
                            },
                            [obs, alive, seconds, schedule] {
                                schedule(seconds, [obs, alive] {
                                    if (*alive && obs->onCompleted) obs->onCompleted();
                                });
                            }});
            src(inner, alive);
        });
    }

private:
    Producer producer_;
};

// Hot source for one value: subscribers before the value wait; after it, they get it at once.
template <class T>
class AsyncValue {
public:
    AsyncValue() : state_(std::make_shared<State>()) {}
    void set(const T& v) {
        if (state_->has) return;
        state_->has = true;
        state_->value = v;
        auto waiting = std::move(state_->waiting);
        for (auto& w : waiting) w(v);
    }
    bool has() const { return state_->has; }
    Observable<T> observable() const {
        auto st = state_;
        return Observable<T>([st](auto obs, auto alive) {
            auto deliver = [obs, alive](const T& v) {
                if (*alive && obs->onNext) obs->onNext(v);
                if (*alive && obs->onCompleted) obs->onCompleted();
            };
            if (st->has)
                deliver(st->value);
            else
                st->waiting.push_back(deliver);
        });
    }

private:
    struct State {
        bool has = false;
        T value{};
        std::vector<std::function<void(const T&)>> waiting;
    };
    std::shared_ptr<State> state_;
};

// Work posted from any thread runs on the main thread in a later frame (frame-loop step 7).
class MainThreadQueue {
public:
    void post(std::function<void()> fn);
    // Frame-loop step 1: work posted so far becomes due in this frame, so work posted at any point of
    // frame N (before or after step 7, or by queued work itself) runs in frame N+1.
    void beginFrame();
    // Runs the due work. A queue that never sees beginFrame() runs the work that was waiting at the
    // previous call instead.
    void run();
    size_t pending() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> queue_;
    std::vector<std::function<void()>> ready_;
    std::vector<std::function<void()>> running_;
    bool framed_ = false;
};

// The current game's queue. Other threads have no current game: they post to a queue the game's
// thread hands them.
MainThreadQueue& mainThreadQueue();

}  // namespace engine::rx
