// The screen registry UI and the start, game and lose screens (the unlock and skin screens have files
// of their own).
#pragma once
#include <functional>
#include <string>

#include "engine/audio/audio.hpp"
#include "engine/scene/component.hpp"
#include "engine/ui/ui.hpp"
#include "game/core/static_data.hpp"
#include "game/ui/screen.hpp"
#include "game/ui/skin_screen.hpp"
#include "game/ui/unlock_screen.hpp"

namespace Oxbrine {

// A two-picture on/off switch that receives pointer clicks.
class SwitchToggle : public engine::ui::ClickHandler {
public:
    Sprite Active = "check";
    Sprite Disabled = "lock";
    engine::Ref<engine::ui::Image> Icon;
    std::function<void(bool)> onValueChanged;

    bool isOn() const { return _isOn; }
    // Shows the matching picture and raises onValueChanged, also when the value does not change.
    void setIsOn(bool v);
    void onPointerClick() override { setIsOn(!_isOn); }
    void load(const nlohmann::json& j, engine::LoadContext& ctx) override;

private:
    bool _isOn = false;
};

class StartScreen : public Screen {
public:
    engine::Ref<SwitchToggle> SoundButton;
    engine::Ref<SwitchToggle> VibrateButton;
    engine::Ref<engine::ui::Button> SkinButton;

    void Show(bool state) override;
    void OnSkinButtonClick();
    void OnVibrateChange(bool state);
    void OnSoundChange(bool state);
    void awake() override;
    void onDestroy() override;
    void load(const nlohmann::json& j, engine::LoadContext& ctx) override;

private:
    int _skinListener = 0;
};

class GameScreen : public Screen {
public:
    engine::Ref<engine::ui::Text> CurrentScore;
    engine::Ref<engine::ui::Button> SkinButton;
    engine::Ref<engine::ui::CanvasGroup> CanvasGroup;

    // Fades in over FadeTime; hiding fades out and then deactivates (also when already hidden) unless
    // a show came in the meantime.
    void Show(bool state) override;
    void OnSkinButtonClick();
    void start() override;
    void onDestroy() override;
    void load(const nlohmann::json& j, engine::LoadContext& ctx) override;

private:
    int _skinListener = 0;
    int _fade = 0;  // the latest Show; older fades stop touching the screen
};

class LoseScreen : public Screen {
public:
    engine::Ref<engine::ui::Text> CurrentScore;
    engine::Ref<engine::ui::Text> HighScore;
    engine::Ref<engine::ui::Button> NextLevel;

    void OnNextLevelClick();
    void start() override;
    void onDestroy() override;
    void load(const nlohmann::json& j, engine::LoadContext& ctx) override;

private:
    int _nextListener = 0;
};

class SettingsScreen;
class PauseScreen;

class UI : public engine::Component {
public:
    engine::Ref<engine::AudioSource> AudioSource;
    engine::Ref<Oxbrine::StartScreen> StartScreen;
    engine::Ref<Oxbrine::GameScreen> GameScreen;
    engine::Ref<Oxbrine::UnlockScreen> UnlockScreen;
    engine::Ref<Oxbrine::LoseScreen> LoseScreen;
    engine::Ref<engine::ui::EventSystem> EventSystem;
    engine::Ref<Oxbrine::SkinScreen> SkinScreen;
    engine::Ref<Oxbrine::SettingsScreen> SettingsScreen;
    engine::Ref<Oxbrine::PauseScreen> PauseScreen;

    // Hides every screen: start, game, lose, unlock, skin, in this order (then settings).
    void CloseAll();
    // Escape: closes the top-most screen shown over another; false when there is none.
    bool BackOut();
    void awake() override;
    void update() override;
    void load(const nlohmann::json& j, engine::LoadContext& ctx) override;
};

}  // namespace Oxbrine
