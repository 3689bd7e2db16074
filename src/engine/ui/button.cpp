// Buttons: click listeners, guarded against listeners that add or remove listeners while called.
#include <algorithm>

#include "engine/scene/game_object.hpp"
#include "engine/ui/ui.hpp"

namespace engine::ui {

bool Button::isInteractable() const {
    return interactable && groupsInteractable(gameObject());
}

int Button::addListener(std::function<void()> fn) {
    const int id = nextId_++;
    listeners_.emplace_back(id, std::make_unique<std::function<void()>>(std::move(fn)));
    return id;
}

void Button::removeListener(int id) {
    for (auto& [lid, fn] : listeners_)
        if (lid == id && id != 0) {
            // A listener may remove itself while it runs, so its function must outlive the call.
            lid = 0;
            removed_ = true;
        }
    if (pressing_ == 0 && removed_) {
        std::erase_if(listeners_, [](const auto& l) { return l.first == 0; });
        removed_ = false;
    }
}

void Button::press() {
    ++pressing_;
    // Listeners added while pressing are called from the next press on.
    const size_t n = listeners_.size();
    for (size_t i = 0; i < n; ++i) {
        if (listeners_[i].first == 0) continue;
        std::function<void()>& fn = *listeners_[i].second;
        if (fn) fn();
    }
    if (--pressing_ == 0 && removed_) {
        std::erase_if(listeners_, [](const auto& l) { return l.first == 0; });
        removed_ = false;
    }
}

void Button::onPointerClick() {
    if (isInteractable()) press();
}

}  // namespace engine::ui
