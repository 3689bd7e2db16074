// The retained UI layer: canvases laid out in window points with anchors, images, texts with inline
// picture tags, buttons, canvas groups, and the event system that answers "is the pointer over UI?"
// and turns press/release pairs into clicks.
#pragma once
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/render.hpp"
#include "engine/scene/component.hpp"

namespace engine {
struct Pointer;
struct Keyboard;
}  // namespace engine

namespace engine::ui {

struct Rect {
    glm::vec2 min{0.0f};  // top left, window points
    glm::vec2 max{0.0f};
    glm::vec2 size() const { return max - min; }
    glm::vec2 center() const { return (min + max) * 0.5f; }
    bool contains(const glm::vec2& p) const {
        return p.x >= min.x && p.y >= min.y && p.x <= max.x && p.y <= max.y;
    }
};

// Root of a UI tree. Lays its children out in a reference resolution scaled to the window, so a
// portrait layout adapts to any aspect (match 0 = width, 1 = height).
class Canvas : public Component {
public:
    glm::vec2 referenceSize{540.0f, 960.0f};
    float matchWidthOrHeight = 0.5f;
    int sortOrder = 0;  // higher draws on top and is hit first
    // Window points per reference unit for the given window size.
    float scaleFactor(const glm::vec2& screen) const;
    void awake() override;
    void onDestroy() override;
    void load(const nlohmann::json& j, LoadContext& ctx) override;

    // Every awake canvas in draw order: lowest sortOrder first, ties in creation order (later on top).
    // Sorted in place on each call, without allocating.
    static const std::vector<Canvas*>& inDrawOrder();

private:
    uint64_t sequence_ = 0;
};

// Placement inside the parent rect: anchors are fractions of the parent (0,0 top left .. 1,1 bottom
// right), offsets in reference units. With equal anchors, `size` is the size and `position` moves the
// pivot from the anchor; with stretched anchors, size and position adjust the stretched rect.
class RectTransform : public Component {
public:
    glm::vec2 anchorMin{0.5f};
    glm::vec2 anchorMax{0.5f};
    glm::vec2 pivot{0.5f};
    glm::vec2 position{0.0f};
    glm::vec2 size{100.0f, 100.0f};
    // The rect in window points for the given window size.
    Rect screenRect(const glm::vec2& screen) const;
    // The same placement inside a given parent rect at a given scale factor.
    Rect place(const Rect& parent, float scale) const;
    void load(const nlohmann::json& j, LoadContext& ctx) override;
};

// The rect of any object under a canvas: its RectTransform's, else its parent's; a canvas object (or an
// object under no canvas) covers the window.
Rect screenRectOf(const GameObject& object, const glm::vec2& screen);
// The scale factor of the object's nearest canvas (1 under none).
float scaleFactorOf(const GameObject& object, const glm::vec2& screen);

// Procedural pictures by name ("rounded", "circle", "square", "bomb", "ramp", "sound", "vibrate", "skin",
// "coin", "play", "next", "lock", ...); the renderer draws them, tinted by colour.
class Image : public Component {
public:
    std::string sprite = "rounded";
    glm::vec4 color{1.0f};
    bool raycastTarget = true;
    void load(const nlohmann::json& j, LoadContext& ctx) override;
};

// Text fitted into its RectTransform (shrinks to fit, never overflows). Rich text: "<sprite=N>" shows
// picture N of `sprites` inline; "<sprite=N tint>" draws it in the text colour.
class Text : public Component {
public:
    std::string text;
    float fontSize = 36.0f;  // reference units
    glm::vec4 color{1.0f};
    TextAlign align = TextAlign::Center;
    bool bold = true;
    bool raycastTarget = false;
    std::vector<std::string> sprites;
    void load(const nlohmann::json& j, LoadContext& ctx) override;
};

struct TextRun {
    enum class Kind { Text, Sprite } kind = Kind::Text;
    std::string text;
    int sprite = 0;
    bool tint = false;
};
// Splits rich text into runs; unknown or malformed tags stay as plain text.
void parseRichText(const std::string& text, std::vector<TextRun>& out);

// Marks a component that takes clicks: a click goes to every component of the nearest object (self or
// ancestor of the element hit) that has an enabled click handler.
class ClickHandler : public Component {
public:
    virtual bool wantsClicks() const { return true; }
};

class Button : public ClickHandler {
public:
    bool interactable = true;
    // Its own flag and every enclosing group's.
    bool isInteractable() const;
    // Returns an id for removeListener.
    int addListener(std::function<void()> fn);
    void removeListener(int id);
    // Calls the listeners (what a click does).
    void press();
    void onPointerClick() override;
    void load(const nlohmann::json& j, LoadContext& ctx) override;

private:
    // Boxed so that a listener adding another one cannot move the function that is running.
    std::vector<std::pair<int, std::unique_ptr<std::function<void()>>>> listeners_;
    int nextId_ = 1;
    int pressing_ = 0;      // nesting depth of press(); removals wait until it is back to 0
    bool removed_ = false;  // some listener was removed while pressing
};

// Fades a whole subtree; alpha multiplies through nested groups. With blocksRaycasts false (or alpha 0
// and interactable false) the subtree is not hit.
class CanvasGroup : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    void load(const nlohmann::json& j, LoadContext& ctx) override;
};
// Product of the alphas of the enabled groups on the object and its ancestors.
float effectiveAlpha(const GameObject& object);
// Whether the object and its ancestors are active and no enabled group on them blocks raycasts.
bool receivesRaycasts(const GameObject& object);
// Whether no enabled group on the object or its ancestors is non-interactable.
bool groupsInteractable(const GameObject& object);

class EventSystem : public Component {
public:
    // The current game's event system handling input now (the first enabled one); null when there is none.
    static EventSystem* active();
    // Whether the pointer is over a hit-testable UI element (an active Image or Text with
    // raycastTarget, not under a group that blocks no raycasts).
    bool isPointerOverGameObject() const { return over_.alive(); }
    GameObject* hovered() const { return over_.get(); }
    // Frame-loop step 2: hit test, and on a release over the element that was pressed, a click goes to
    // the nearest object (self or ancestor) with a click handler. A pointer that rests unpressed where
    // it was last tested keeps its answer (UI that changed under it counts from its next move or press).
    void process(const Pointer& pointer, const glm::vec2& screen);
    void awake() override;
    void onDestroy() override;
    void load(const nlohmann::json& j, LoadContext& ctx) override;

private:
    ObjectHandle over_{};
    ObjectHandle pressed_{};
    // The pointer as last hit-tested: a pointer that is neither held nor moved is not tested again.
    glm::vec2 testedAt_{-1.0f};
    glm::vec2 testedScreen_{0.0f};
    bool tested_ = false;
};

// The top-most UI element under a screen point, or null.
GameObject* hitTest(const glm::vec2& point, const glm::vec2& screen);
// Called by the frame loop after the pointer is read.
void processPointer(const Pointer& pointer, const glm::vec2& screen);

// The nearest object, self or ancestor, with an enabled click handler; null when there is none.
GameObject* clickTargetOf(GameObject* hit);
// What a click does: every enabled component of the target hears it.
void deliverClick(GameObject& target);

// Keyboard focus. Tab and Shift+Tab move it through the buttons a click could reach now (on screen, not
// covered, interactable), top to bottom and left to right; Enter clicks the focused one (and takes the
// key). Called by the frame loop before the keys drive the pointer.
void processKeys(Keyboard& keys, const glm::vec2& screen);
// The focused button's object, or null (also when it can no longer be clicked).
GameObject* focused(const glm::vec2& screen);

void registerUiComponents();

}  // namespace engine::ui
