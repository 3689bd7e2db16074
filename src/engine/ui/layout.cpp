// Canvas scaling and anchor layout: where each UI object sits in window points.
#include <algorithm>
#include <cmath>

#include "engine/core/accessibility.hpp"
#include "engine/core/context.hpp"
#include "engine/scene/game_object.hpp"
#include "engine/ui/ui.hpp"

namespace engine::ui {
namespace {

struct Canvases {
    std::vector<Canvas*> list;
    uint64_t sequence = 0;  // creation order, the tie-break of equal sort orders
};
std::vector<Canvas*>& canvases() {
    return context().state<Canvases>().list;
}

Rect windowRect(const glm::vec2& screen) {
    return {glm::vec2(0.0f), screen};
}

// The rect and scale factor an object lays its children out in.
void layoutSpace(const GameObject& object, const glm::vec2& screen, Rect& rect, float& scale) {
    if (const Canvas* canvas = object.get<Canvas>()) {
        rect = windowRect(screen);
        scale = canvas->scaleFactor(screen);
        return;
    }
    if (const GameObject* parent = object.parent()) {
        layoutSpace(*parent, screen, rect, scale);
    } else {
        rect = windowRect(screen);
        scale = 1.0f;
    }
    if (const RectTransform* rt = object.get<RectTransform>()) {
        rect = rt->place(rect, scale);
        // A punch or pop scales the drawn object and its children about its pivot; layout and hit areas
        // keep the rest size, so a press during the animation lands where the player sees it at rest.
        const glm::vec2 s(object.transform().localScale);
        if (s != glm::vec2(1.0f) && s.x > 0.0f && s.y > 0.0f) {
            const glm::vec2 at = rect.min + rt->pivot * rect.size();
            rect = {at + (rect.min - at) * s, at + (rect.max - at) * s};
            scale *= std::sqrt(s.x * s.y);
        }
    }
}

}  // namespace

float Canvas::scaleFactor(const glm::vec2& screen) const {
    if (!(referenceSize.x > 0.0f && referenceSize.y > 0.0f && screen.x > 0.0f && screen.y > 0.0f))
        return 1.0f;
    // Blending in log space makes 2x wider and 2x taller cancel out at match 0.5.
    const float w = std::log2(screen.x / referenceSize.x);
    const float h = std::log2(screen.y / referenceSize.y);
    return std::exp2(w + (h - w) * std::clamp(matchWidthOrHeight, 0.0f, 1.0f)) *
           accessibilityOrDefault().uiScale;
}

void Canvas::awake() {
    sequence_ = ++context().state<Canvases>().sequence;
    canvases().push_back(this);
}

void Canvas::onDestroy() {
    std::erase(canvases(), this);
}

const std::vector<Canvas*>& Canvas::inDrawOrder() {
    // Insertion sort: stable, allocation-free, and linear on the already sorted list of most frames.
    auto& list = canvases();
    for (size_t i = 1; i < list.size(); ++i) {
        Canvas* c = list[i];
        size_t j = i;
        for (; j > 0; --j) {
            const Canvas* prev = list[j - 1];
            if (prev->sortOrder < c->sortOrder ||
                (prev->sortOrder == c->sortOrder && prev->sequence_ < c->sequence_))
                break;
            list[j] = list[j - 1];
        }
        list[j] = c;
    }
    return list;
}

Rect RectTransform::place(const Rect& parent, float scale) const {
    const glm::vec2 extent = parent.size();
    const glm::vec2 lo = parent.min + anchorMin * extent;
    const glm::vec2 hi = parent.min + anchorMax * extent;
    const glm::vec2 grow = size * scale;
    const glm::vec2 shift = position * scale;
    // With equal anchors lo == hi and this is a rect of `size` whose pivot sits at anchor + position.
    return {lo + shift - pivot * grow, hi + shift + (1.0f - pivot) * grow};
}

Rect RectTransform::screenRect(const glm::vec2& screen) const {
    const GameObject& object = gameObject();
    if (object.get<Canvas>()) return windowRect(screen);
    Rect rect = windowRect(screen);
    float scale = 1.0f;
    if (const GameObject* parent = object.parent()) layoutSpace(*parent, screen, rect, scale);
    return place(rect, scale);
}

Rect screenRectOf(const GameObject& object, const glm::vec2& screen) {
    Rect rect;
    float scale;
    layoutSpace(object, screen, rect, scale);
    return rect;
}

float scaleFactorOf(const GameObject& object, const glm::vec2& screen) {
    for (const GameObject* o = &object; o; o = o->parent())
        if (const Canvas* canvas = o->get<Canvas>()) return canvas->scaleFactor(screen);
    return 1.0f;
}

}  // namespace engine::ui
