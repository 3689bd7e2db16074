/*
 * Passes posted work through three lists: post() fills queue_, beginFrame() moves it to ready_,
 * and run() takes that into running_ and executes it.
 */
#include "engine/rx/observable.hpp"

namespace engine::rx {

void MainThreadQueue::post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
}

void MainThreadQueue::beginFrame() {
    std::lock_guard lock(mutex_);
    framed_ = true;
    if (ready_.empty()) {
        ready_.swap(queue_);
    } else {
        for (auto& fn : queue_) ready_.push_back(std::move(fn));
        queue_.clear();
    }
}

void MainThreadQueue::run() {
    {
        std::lock_guard lock(mutex_);
        running_.swap(ready_);
        if (!framed_) ready_.swap(queue_);
    }
    // Called without the lock, so the work can itself call post() without deadlocking on mutex_.
    for (auto& fn : running_) fn();
    running_.clear();
}

size_t MainThreadQueue::pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size() + ready_.size();
}

}  // namespace engine::rx
