// Content names and field readers of the UI components.
#include "engine/scene/content.hpp"
#include "engine/ui/ui.hpp"

namespace engine::ui {
namespace {

// A missing or null key leaves v untouched, so the member initialisers in ui.hpp serve as defaults
// and content lists only what differs. A j that is not an object counts as having no keys.
void readVec2(const Json& j, const char* key, glm::vec2& v, const LoadContext& ctx) {
    if (!j.is_object()) return;
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number())
        ctx.fail(key, "expected [x, y]");
    // Both elements are read without another check, so this relies on ctx.fail not returning.
    // [540, 960] gives x = 540 and y = 960.
    v = {(*it)[0].get<float>(), (*it)[1].get<float>()};
}

void readAlign(const Json& j, const char* key, TextAlign& align, const LoadContext& ctx) {
    const std::string name = ctx.getString(j, key, "");
    // An empty name keeps the current alignment. Other names must match exactly, so "center" in
    // lower case is rejected.
    if (name.empty()) return;
    if (name == "Center")
        align = TextAlign::Center;
    else if (name == "Left")
        align = TextAlign::Left;
    else if (name == "Right")
        align = TextAlign::Right;
    else
        ctx.fail(key, "expected \"Center\", \"Left\" or \"Right\", not '" + name + "'");
}

void readStrings(const Json& j, const char* key, std::vector<std::string>& v, const LoadContext& ctx) {
    if (!j.is_object()) return;
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    if (!it->is_array()) ctx.fail(key, "expected a list of names");
    // Clearing waits until the value is known to be a list: an absent key keeps the old names,
    // while [] empties them. Order is kept because rich text picks a picture by its number.
    v.clear();
    for (const auto& e : *it) {
        // A bad element is found midway, when the names before it are already in v.
        if (!e.is_string()) ctx.fail(key, "expected a list of names");
        v.push_back(e.get<std::string>());
    }
}

}  // namespace

void Canvas::load(const nlohmann::json& j, LoadContext& ctx) {
    readVec2(j, "referenceSize", referenceSize, ctx);
    ctx.read(j, "matchWidthOrHeight", matchWidthOrHeight);
    ctx.read(j, "sortOrder", sortOrder);
}

void RectTransform::load(const nlohmann::json& j, LoadContext& ctx) {
    readVec2(j, "anchorMin", anchorMin, ctx);
    readVec2(j, "anchorMax", anchorMax, ctx);
    readVec2(j, "pivot", pivot, ctx);
    readVec2(j, "position", position, ctx);
    readVec2(j, "size", size, ctx);
}

void Image::load(const nlohmann::json& j, LoadContext& ctx) {
    ctx.read(j, "sprite", sprite);
    ctx.readColor(j, "color", color);
    ctx.read(j, "raycastTarget", raycastTarget);
}

void Text::load(const nlohmann::json& j, LoadContext& ctx) {
    ctx.read(j, "text", text);
    ctx.read(j, "fontSize", fontSize);
    ctx.readColor(j, "color", color);
    readAlign(j, "align", align, ctx);
    ctx.read(j, "bold", bold);
    ctx.read(j, "raycastTarget", raycastTarget);
    readStrings(j, "sprites", sprites, ctx);
}

void Button::load(const nlohmann::json& j, LoadContext& ctx) {
    ctx.read(j, "interactable", interactable);
}

void CanvasGroup::load(const nlohmann::json& j, LoadContext& ctx) {
    ctx.read(j, "alpha", alpha);
    ctx.read(j, "interactable", interactable);
    ctx.read(j, "blocksRaycasts", blocksRaycasts);
}

// Both fields are handles to live objects, set while the game runs, so content has nothing to
// supply.
void EventSystem::load(const nlohmann::json&, LoadContext&) {}

// The strings are what content uses to name a type, so changing one breaks content that still
// holds the old name.
void registerUiComponents() {
    ComponentTypes::add<Canvas>("Canvas");
    ComponentTypes::add<RectTransform>("RectTransform");
    ComponentTypes::add<Image>("Image");
    ComponentTypes::add<Text>("Text");
    ComponentTypes::add<Button>("Button");
    ComponentTypes::add<CanvasGroup>("CanvasGroup");
    ComponentTypes::add<EventSystem>("EventSystem");
}

}  // namespace engine::ui
