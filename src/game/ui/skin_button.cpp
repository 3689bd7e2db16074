/*
 * Runs one skin tile: it wires the engine button to a callback, switches the tile's locked,
 * unlocked and selected objects, and plays its punch. load fills the references from JSON and
 * awake then subscribes to the button. A press travels through OnClick to Clicked, where
 * SkinScreen decides what it means; the tile itself never changes progress.
 */
#include "game/ui/skin_button.hpp"

#include "engine/scene/content.hpp"
#include "engine/scene/game_object.hpp"

namespace Oxbrine {

namespace {

void setActive(engine::ObjectHandle h, bool state) {
    if (engine::GameObject* o = h.get()) o->setActive(state);
}

// The "." default applies when the key is absent; load tests for each key first, so an absent one
// leaves the handle as it was.
engine::ObjectHandle readObject(const nlohmann::json& j, const char* key, engine::LoadContext& ctx) {
    return ctx.object(ctx.getString(j, key, "."), key).handle();
}

// An absent key keeps the given default. Names are matched exactly, including case, so "OutBack"
// is found while "outback" ends in the failure below.
engine::Ease readEase(const nlohmann::json& j, const char* key, engine::Ease def, engine::LoadContext& ctx) {
    if (!j.contains(key)) return def;
    const std::string name = ctx.getString(j, key, "");
    const std::pair<const char*, engine::Ease> names[] = {{"Linear", engine::Ease::Linear},
                                                          {"OutQuad", engine::Ease::OutQuad},
                                                          {"InOutQuad", engine::Ease::InOutQuad},
                                                          {"OutBack", engine::Ease::OutBack},
                                                          {"OutCubic", engine::Ease::OutCubic}};
    for (const auto& [n, e] : names)
        if (name == n) return e;
    ctx.fail(key, "unknown curve '" + name + "'");
}

}  // namespace

// There is no separate flag: the mark object's own active state is the selection. A tile without a
// mark therefore never counts as selected.
bool SkinButton::IsSelected() const {
    const engine::GameObject* mark = Selected.get();
    return mark && mark->activeSelf();
}

void SkinButton::OnClick() {
    if (Clicked) Clicked(*this);
}

// Locked is the one state that shows LockedRoot; any other, None included, shows UnlockedRoot, so
// exactly one of the two is switched on.
void SkinButton::SetState(ButtonState state) {
    State = state;
    setActive(UnlockedRoot, state != ButtonState::Locked);
    setActive(LockedRoot, state == ButtonState::Locked);
}

void SkinButton::SetSelected(bool state) {
    setActive(Selected, state);
}

// The tween runs on its own, so the duration is returned for callers that need to wait for it, as
// SkinScreen::GrantSkin does between tiles.
float SkinButton::DoPunch() {
    const float v = PunchParameters.Value;
    engine::tweens().punchScale(transform(), {v, v, 0.0f}, PunchParameters.Duration, 10, 1.0f, 0.0f,
                                PunchParameters.Curve);
    return PunchParameters.Duration;
}

// In awake, not start: tiles are made hidden at the scene load, and their first showing is play.
void SkinButton::awake() {
    // A reference set in the scene data wins; otherwise the button on the tile's own object is
    // used.
    if (!Button) Button = gameObject().get<engine::ui::Button>();
    if (auto* b = Button.get()) _listener = b->addListener([this] { OnClick(); });
}

// The listener captures this tile, so it must go before the tile does. Clearing Clicked also drops
// the screen pointer it captured.
void SkinButton::onDestroy() {
    if (auto* b = Button.get()) b->removeListener(_listener);
    Clicked = nullptr;
}

void SkinButton::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    ctx.readRef<engine::ui::Button>(j, "Button", Button);
    ctx.read(j, "Index", Index);
    // A given list replaces the earlier icons instead of adding to them. Each entry must be the
    // path of an object with an Image, so a single string or a path without one is reported as a
    // failure.
    if (auto icons = j.find("Icon"); icons != j.end()) {
        if (!icons->is_array()) ctx.fail("Icon", "expected a list of image paths");
        Icon.clear();
        for (const auto& path : *icons) {
            if (!path.is_string()) ctx.fail("Icon", "expected a list of image paths");
            auto* image = ctx.object(path.get<std::string>(), "Icon").get<engine::ui::Image>();
            if (!image) ctx.fail("Icon", "'" + path.get<std::string>() + "' has no Image");
            Icon.emplace_back(image);
        }
    }
    if (j.contains("Selected")) Selected = readObject(j, "Selected", ctx);
    if (j.contains("UnlockedRoot")) UnlockedRoot = readObject(j, "UnlockedRoot", ctx);
    if (j.contains("LockedRoot")) LockedRoot = readObject(j, "LockedRoot", ctx);
    if (auto p = j.find("PunchParameters"); p != j.end()) {
        ctx.read(*p, "Value", PunchParameters.Value);
        ctx.read(*p, "Duration", PunchParameters.Duration);
        PunchParameters.Curve = readEase(*p, "Curve", PunchParameters.Curve, ctx);
        ctx.read(*p, "Delay", PunchParameters.Delay);
    }
}

}  // namespace Oxbrine
