// Pointer hover and press/release pairs turned into clicks on the UI.
#include <algorithm>

#include "engine/core/context.hpp"
#include "engine/input/pointer.hpp"
#include "engine/scene/game_object.hpp"
#include "engine/ui/ui.hpp"

namespace engine::ui {
namespace {

struct EventSystems {
    std::vector<EventSystem*> list;
};
std::vector<EventSystem*>& systems() {
    return context().state<EventSystems>().list;
}

}  // namespace

// Climbs from the hit object to the nearest one with an enabled handler that wants clicks, so a
// hit on a child counts for its clickable ancestor. A null hit gives null.
GameObject* clickTargetOf(GameObject* hit) {
    for (GameObject* o = hit; o; o = o->parent())
        for (const auto& c : o->components())
            if (const auto* h = dynamic_cast<const ClickHandler*>(c.get());
                h && h->enabled && h->wantsClicks())
                return o;
    return nullptr;
}

void deliverClick(GameObject& target) {
    // By index: a handler may add components to the object; those wait for the next click.
    const size_t n = target.components().size();
    for (size_t i = 0; i < n; ++i) {
        // Looked up afresh each time, because a component added by a handler can reallocate the
        // list.
        Component& c = *target.components()[i];
        if (c.enabled) c.onPointerClick();
    }
}

// The earliest awoken system that is active and enabled wins; processPointer() drives only that
// one.
EventSystem* EventSystem::active() {
    for (EventSystem* e : systems())
        if (e->isActiveAndEnabled()) return e;
    return nullptr;
}

void EventSystem::awake() {
    systems().push_back(this);
}

void EventSystem::onDestroy() {
    std::erase(systems(), this);
}

void EventSystem::process(const Pointer& pointer, const glm::vec2& screen) {
    // Most frames see a pointer resting unpressed; what it rests over matters again only once it moves
    // or presses, and those frames are tested, so walking the whole UI each frame buys nothing.
    const bool resting = !pointer.held && !pointer.down && !pointer.up;
    if (resting && tested_ && pointer.position == testedAt_ && screen == testedScreen_) return;
    GameObject* hit = hitTest(pointer.position, screen);
    over_ = hit ? hit->handle() : ObjectHandle{};
    tested_ = true;
    testedAt_ = pointer.position;
    testedScreen_ = screen;
    if (pointer.down) {
        GameObject* target = clickTargetOf(hit);
        pressed_ = target ? target->handle() : ObjectHandle{};
    }
    if (pointer.up) {
        GameObject* pressed = pressed_.get();
        pressed_ = {};
        if (pressed && clickTargetOf(hit) == pressed) deliverClick(*pressed);
    }
}

void processPointer(const Pointer& pointer, const glm::vec2& screen) {
    if (EventSystem* e = EventSystem::active()) e->process(pointer, screen);
}

}  // namespace engine::ui
