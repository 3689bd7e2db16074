// Keyboard focus on the UI's buttons: Tab order by place on screen, Enter clicks.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/context.hpp"
#include "engine/input/keyboard.hpp"
#include "engine/scene/game_object.hpp"
#include "engine/ui/ui.hpp"

namespace engine::ui {
namespace {

struct FocusState {
    ObjectHandle focused{};
    std::vector<std::pair<glm::vec2, GameObject*>> candidates;  // reused: Tab allocates once
};

// Reachable means a click at the button's centre would reach it now: on screen, not covered by
// another screen, not under a group that blocks clicks.
bool reachable(GameObject& object, const glm::vec2& screen) {
    if (object.destroying() || !object.activeInHierarchy()) return false;
    if (const Button* b = object.get<Button>(); b && !b->isInteractable()) return false;
    const Rect r = screenRectOf(object, screen);
    return clickTargetOf(hitTest(r.center(), screen)) == &object;
}

void collect(GameObject& object, const glm::vec2& screen, FocusState& state) {
    if (!object.activeSelf()) return;
    if (clickTargetOf(&object) == &object && reachable(object, screen))
        state.candidates.emplace_back(screenRectOf(object, screen).center(), &object);
    for (GameObject* child : object.children()) collect(*child, screen, state);
}

void moveFocus(FocusState& state, const glm::vec2& screen, int step) {
    state.candidates.clear();
    for (const Canvas* canvas : Canvas::inDrawOrder())
        if (canvas->isActiveAndEnabled()) collect(canvas->gameObject(), screen, state);
    if (state.candidates.empty()) {
        state.focused = {};
        return;
    }
    // Rows of about a button's height read left to right, like text.
    const float row = std::max(1.0f, screen.y / 20.0f);
    std::sort(state.candidates.begin(), state.candidates.end(), [row](const auto& a, const auto& b) {
        const float ra = std::floor(a.first.y / row), rb = std::floor(b.first.y / row);
        return ra != rb ? ra < rb : a.first.x < b.first.x;
    });
    const int n = int(state.candidates.size());
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (state.candidates[size_t(i)].second == state.focused.get()) at = i;
    const int next = at < 0 ? (step > 0 ? 0 : n - 1) : (at + step + n) % n;
    state.focused = state.candidates[size_t(next)].second->handle();
}

}  // namespace

void processKeys(Keyboard& keys, const glm::vec2& screen) {
    FocusState& state = context().state<FocusState>();
    if (keys.next || keys.previous) moveFocus(state, screen, keys.previous ? -1 : 1);
    keys.next = keys.previous = false;
    if (!keys.enter) return;
    if (GameObject* target = focused(screen)) {
        keys.enter = false;
        deliverClick(*target);
    }
}

GameObject* focused(const glm::vec2& screen) {
    if (!hasContext()) return nullptr;
    FocusState& state = context().state<FocusState>();
    GameObject* object = state.focused.get();
    if (object && !reachable(*object, screen)) return nullptr;
    return object;
}

}  // namespace engine::ui
