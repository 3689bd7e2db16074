// Finding the top-most UI element under a point, in reverse draw order.
#include "engine/scene/game_object.hpp"
#include "engine/ui/ui.hpp"

namespace engine::ui {
namespace {

// UI objects carry at most one group, image and text, so the object's remembered lookups answer
// these for the whole tree every frame without a cast.
bool stopsRaycasts(const GameObject& object) {
    const CanvasGroup* g = object.get<CanvasGroup>();
    return g && g->enabled && (!g->blocksRaycasts || (g->alpha <= 0.0f && !g->interactable));
}

bool isRaycastTarget(const GameObject& object) {
    if (const Image* image = object.get<Image>(); image && image->enabled && image->raycastTarget)
        return true;
    const Text* text = object.get<Text>();
    return text && text->enabled && text->raycastTarget;
}

// `rect` and `scale` are the object's own rect and its canvas's scale factor; the caller has checked
// that the object is active and not cut off by a group.
GameObject* search(GameObject& object, const Rect& rect, float scale, const glm::vec2& point) {
    const auto& children = object.children();
    for (size_t i = children.size(); i-- > 0;) {
        GameObject& child = *children[i];
        // A nested canvas is searched in its own turn, by its sort order.
        if (!child.activeSelf() || stopsRaycasts(child) || child.get<Canvas>()) continue;
        const RectTransform* rt = child.get<RectTransform>();
        if (GameObject* hit = search(child, rt ? rt->place(rect, scale) : rect, scale, point)) return hit;
    }
    return isRaycastTarget(object) && rect.contains(point) ? &object : nullptr;
}

}  // namespace

GameObject* hitTest(const glm::vec2& point, const glm::vec2& screen) {
    const auto& canvases = Canvas::inDrawOrder();
    for (size_t i = canvases.size(); i-- > 0;) {
        Canvas& canvas = *canvases[i];
        GameObject& root = canvas.gameObject();
        if (!canvas.enabled || !receivesRaycasts(root)) continue;
        if (GameObject* hit = search(root, Rect{glm::vec2(0.0f), screen}, canvas.scaleFactor(screen), point))
            return hit;
    }
    return nullptr;
}

}  // namespace engine::ui
