#include "engine/rx/observable.hpp"

namespace engine::rx {

void MainThreadQueue::post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
}

void MainThreadQueue::run() {
    running_.swap(ready_);
    {
        std::lock_guard lock(mutex_);
        ready_.swap(queue_);
    }
    for (auto& fn : running_) fn();
    running_.clear();
}

size_t MainThreadQueue::pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size() + ready_.size();
}

}  // namespace engine::rx
