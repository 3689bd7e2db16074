/*
 * Connects the panel's controls to the progress store and the running game. A change handler
 * stores the new value first and then applies it, so what the game shows follows from what is
 * stored. Closing goes through Show(false), both from the close button and from Back, which also
 * tells its caller whether there was an open panel to close.
 */
#include "game/ui/settings_screen.hpp"

#include <fmt/format.h>

#include "ecs/ecs.hpp"
#include "engine/log/log.hpp"
#include "engine/registry/registry.hpp"
#include "engine/scene/content.hpp"
#include "game/core/runtime_data.hpp"
#include "game/persistence/progress.hpp"
#include "game/ui/accessibility.hpp"

namespace Oxbrine {

// Connected when the component wakes: the panel starts hidden and its first Show sets the switches.
void SettingsScreen::awake() {
    if (auto* s = ColorBlindButton.get()) s->onValueChanged = [this](bool v) { OnColorBlindChange(v); };
    if (auto* s = ReducedMotionButton.get()) s->onValueChanged = [this](bool v) { OnReducedMotionChange(v); };
    if (auto* b = UiScaleButton.get()) _scaleListener = b->addListener([this] { OnUiScaleClick(); });
    if (auto* b = CloseButton.get()) _closeListener = b->addListener([this] { Show(false); });
}

void SettingsScreen::onDestroy() {
    if (auto* s = ColorBlindButton.get()) s->onValueChanged = nullptr;
    if (auto* s = ReducedMotionButton.get()) s->onValueChanged = nullptr;
    if (auto* b = UiScaleButton.get()) b->removeListener(_scaleListener);
    if (auto* b = CloseButton.get()) b->removeListener(_closeListener);
}

void SettingsScreen::Show(bool state) {
    // Read before the base call, so that a repeated Show with the same state logs nothing.
    const bool was = gameObject().activeSelf();
    Screen::Show(state);
    if (state) {
        // setIsOn raises onValueChanged even for an equal value, so each opening also stores and
        // applies both switch settings again through the handlers connected in awake.
        if (auto* s = ColorBlindButton.get()) s->setIsOn(Progress::ColorBlindSafe());
        if (auto* s = ReducedMotionButton.get()) s->setIsOn(Progress::ReducedMotion());
        ShowUiScale();
    }
    if (state != was) engine::log::info("{}", state ? "settings opened" : "settings closed");
}

bool SettingsScreen::Back() {
    if (!gameObject().activeSelf()) return false;
    Show(false);
    return true;
}

void SettingsScreen::OnColorBlindChange(bool state) {
    Progress::SetColorBlindSafe(state);
    // The cubes on the field change colour at once.
    if (auto* rt = engine::Registry::Get<RuntimeData>())
        ApplyCubeColors(*rt, engine::Registry::Get<ecs::World>());
}

void SettingsScreen::OnReducedMotionChange(bool state) {
    Progress::SetReducedMotion(state);
    ApplyAccessibility();
}

void SettingsScreen::OnUiScaleClick() {
    const int current = Progress::UiScale();
    const auto& scales = Progress::UiScales;
    // The search leaves at equal to n when the stored size is not in the list; the modulo below
    // keeps the index in range in that case too. With three sizes, index 2 gives (2 + 1) % 3 = 0,
    // the first size again.
    const size_t n = std::size(scales);
    size_t at = 0;
    while (at < n && scales[at] != current) ++at;
    Progress::SetUiScale(scales[(at + 1) % n]);
    ApplyAccessibility();
    ShowUiScale();
}

void SettingsScreen::ShowUiScale() {
    if (auto* label = UiScaleLabel.get()) label->text = fmt::format("{}%", Progress::UiScale());
}

void SettingsScreen::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    ctx.readRef<SwitchToggle>(j, "ColorBlindButton", ColorBlindButton);
    ctx.readRef<SwitchToggle>(j, "ReducedMotionButton", ReducedMotionButton);
    ctx.readRef<engine::ui::Button>(j, "UiScaleButton", UiScaleButton);
    ctx.readRef<engine::ui::Text>(j, "UiScaleLabel", UiScaleLabel);
    ctx.readRef<engine::ui::Button>(j, "CloseButton", CloseButton);
}

// Reaches the panel through the registered UI, so the button needs no reference of its own.
// Without a UI or a settings panel the press does nothing.
void SettingsButton::onPointerClick() {
    if (UI* ui = engine::Registry::Get<UI>())
        if (auto* settings = ui->SettingsScreen.get()) settings->Show(true);
}

}  // namespace Oxbrine
