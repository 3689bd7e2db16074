// What canvas groups do to a subtree: fade it, stop raycasts into it, make its buttons inert.
#include "engine/scene/game_object.hpp"
#include "engine/ui/ui.hpp"

namespace engine::ui {
namespace {

// Visits enabled groups from the object itself up to the root; f cannot end the walk early.
template <class F>
void forEachGroup(const GameObject& object, F&& f) {
    for (const GameObject* o = &object; o; o = o->parent())
        for (const auto& c : o->components())
            if (const auto* g = dynamic_cast<const CanvasGroup*>(c.get()); g && g->enabled) f(*g);
}

}  // namespace

// Nested groups multiply: 0.5 inside 0.5 gives 0.25.
float effectiveAlpha(const GameObject& object) {
    float alpha = 1.0f;
    forEachGroup(object, [&](const CanvasGroup& g) { alpha *= g.alpha; });
    return alpha;
}

bool receivesRaycasts(const GameObject& object) {
    if (!object.activeInHierarchy()) return false;
    bool blocked = false;
    forEachGroup(object, [&](const CanvasGroup& g) {
        // Zero alpha alone does not block; the group must also be non-interactable.
        // stopsRaycasts() in the hit test applies the same condition per object, so change both
        // together.
        blocked = blocked || !g.blocksRaycasts || (g.alpha <= 0.0f && !g.interactable);
    });
    return !blocked;
}

bool groupsInteractable(const GameObject& object) {
    bool interactable = true;
    forEachGroup(object, [&](const CanvasGroup& g) { interactable = interactable && g.interactable; });
    return interactable;
}

}  // namespace engine::ui
