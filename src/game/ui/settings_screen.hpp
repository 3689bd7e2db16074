// The settings panel opened from the start screen: colour-blind safe colours, reduced motion and the
// UI size, stored with the other switches in the progress store; and the round button that opens it.
#pragma once
#include "engine/ui/ui.hpp"
#include "game/ui/screens.hpp"

namespace Oxbrine {

class SettingsScreen : public Screen {
public:
    engine::Ref<SwitchToggle> ColorBlindButton;
    engine::Ref<SwitchToggle> ReducedMotionButton;
    engine::Ref<engine::ui::Button> UiScaleButton;
    engine::Ref<engine::ui::Text> UiScaleLabel;
    engine::Ref<engine::ui::Button> CloseButton;

    // Showing sets the switches from the progress store.
    void Show(bool state) override;
    bool Back() override;
    void OnColorBlindChange(bool state);
    void OnReducedMotionChange(bool state);
    // Steps to the next UI size, after the largest back to the smallest.
    void OnUiScaleClick();
    void awake() override;
    void onDestroy() override;
    void load(const nlohmann::json& j, engine::LoadContext& ctx) override;

private:
    void ShowUiScale();
    int _scaleListener = 0;
    int _closeListener = 0;
};

// A self-contained button that opens the settings panel, so it can sit anywhere on a screen.
class SettingsButton : public engine::ui::ClickHandler {
public:
    void onPointerClick() override;
};

}  // namespace Oxbrine
