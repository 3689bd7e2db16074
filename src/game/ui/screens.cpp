/*
 * Connects the screens' buttons and switches to saved progress and to one another, with UI holding
 * the set together. A switch change travels from SwitchToggle through its callback to Progress,
 * and showing the start screen sends the stored values along that same path. GameScreen fades in
 * and out, numbering its fades so that only the latest one acts. UI's update gives Escape to the
 * open overlays first and then passes the engine's pause state to the pause screen. Listeners are
 * removed on destruction because they capture the screen's bare pointer.
 */
#include "game/ui/screens.hpp"

#include "engine/core/engine.hpp"
#include "engine/input/keyboard.hpp"
#include "engine/registry/registry.hpp"
#include "engine/scene/content.hpp"
#include "engine/tween/tween.hpp"
#include "game/core/helper.hpp"
#include "game/monetization/iron_source_wrapper.hpp"
#include "game/persistence/progress.hpp"
#include "game/ui/accessibility.hpp"
#include "game/ui/pause_screen.hpp"
#include "game/ui/settings_screen.hpp"

namespace Oxbrine {

namespace {
// Falls back to half a second when no StaticData is registered.
float fadeTime() {
    const StaticData* d = engine::Registry::Get<StaticData>();
    return d ? d->FadeTime : 0.5f;
}
UI* registeredUi() {
    return engine::Registry::Get<UI>();
}
}  // namespace

// The callback runs even when the value has not changed, so setting a switch from stored progress
// also writes that value back and repeats the side effects of a change.
void SwitchToggle::setIsOn(bool v) {
    _isOn = v;
    if (auto* icon = Icon.get()) icon->sprite = v ? Active : Disabled;
    if (onValueChanged) onValueChanged(v);
}

void SwitchToggle::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    ctx.read(j, "Active", Active);
    ctx.read(j, "Disabled", Disabled);
    ctx.readRef<engine::ui::Image>(j, "Icon", Icon);
}

// Connected when the component wakes, not when it starts: the screen starts inactive, and its first
// Show sets the switches before any start step could run, so their changes would go nowhere.
void StartScreen::awake() {
    if (auto* s = SoundButton.get()) s->onValueChanged = [this](bool v) { OnSoundChange(v); };
    if (auto* v = VibrateButton.get()) v->onValueChanged = [this](bool on) { OnVibrateChange(on); };
    if (auto* b = SkinButton.get()) _skinListener = b->addListener([this] { OnSkinButtonClick(); });
}

// The switches and the button are separate components that may outlive this screen; a callback
// left behind would then use a dangling pointer.
void StartScreen::onDestroy() {
    if (auto* s = SoundButton.get()) s->onValueChanged = nullptr;
    if (auto* v = VibrateButton.get()) v->onValueChanged = nullptr;
    if (auto* b = SkinButton.get()) b->removeListener(_skinListener);
}

void StartScreen::Show(bool state) {
    // Activation comes first: it lets the component wake and connect its callbacks before the
    // switches are set below.
    Screen::Show(state);
    if (!state) return;
    // Read from Progress on each show, so a setting changed elsewhere appears here the next time
    // the screen opens.
    if (auto* v = VibrateButton.get()) v->setIsOn(Progress::VibrationOn());
    if (auto* s = SoundButton.get()) s->setIsOn(Progress::MusicOn());
}

// Opens the skins over this screen without hiding it, so closing them reveals it again.
void StartScreen::OnSkinButtonClick() {
    if (UI* ui = registeredUi())
        if (auto* skins = ui->SkinScreen.get()) skins->Show(true);
}
void StartScreen::OnVibrateChange(bool state) {
    Progress::SetVibrationOn(state);
}
void StartScreen::OnSoundChange(bool state) {
    Progress::SetMusicOn(state);
    // Without this, sound switched back on after an ad that closed while it was off stays silent.
    Wrappers::FollowSoundSetting();
}

void StartScreen::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    ctx.readRef<SwitchToggle>(j, "SoundButton", SoundButton);
    ctx.readRef<SwitchToggle>(j, "VibrateButton", VibrateButton);
    ctx.readRef<engine::ui::Button>(j, "SkinButton", SkinButton);
}

// Connecting at start is enough here: Show sets no switch, so no change can be missed before the
// listener exists.
void GameScreen::start() {
    if (auto* b = SkinButton.get()) _skinListener = b->addListener([this] { OnSkinButtonClick(); });
}
void GameScreen::onDestroy() {
    if (auto* b = SkinButton.get()) b->removeListener(_skinListener);
}

void GameScreen::OnSkinButtonClick() {
    if (UI* ui = registeredUi())
        if (auto* skins = ui->SkinScreen.get()) skins->Show(true);
}

void GameScreen::Show(bool state) {
    // A show cancels a hide still fading (after a win without the reward screen, Playing follows
    // one frame after Win): otherwise the hide's end would switch the score off for good.
    const int fade = ++_fade;
    // The tween callbacks can run after this call has returned, so they reach the screen through
    // the reference and stop if it is gone.
    engine::Ref<GameScreen> self(this);
    // Used both for the immediate starting value and for each tween step. If a hide is fade 4 and
    // a show follows as fade 5, the steps of 4 no longer match _fade and change nothing.
    auto setAlpha = [self, fade](float a) {
        GameScreen* s = self.get();
        if (!s || s->_fade != fade) return;
        if (auto* cg = s->CanvasGroup.get()) cg->alpha = a;
    };
    if (state) {
        gameObject().setActive(true);
        // Set at once, so the screen does not appear at its previous opacity before the first
        // tween step.
        setAlpha(0.0f);
        engine::tweens().add(gameObject().handle(), 0.0f, 1.0f, fadeTime(), setAlpha);
    } else {
        setAlpha(1.0f);
        // The object stays active while it fades and is switched off only at the end, and only if
        // no later Show has taken a new number.
        engine::tweens().add(gameObject().handle(), 1.0f, 0.0f, fadeTime(), setAlpha, [self, fade] {
            GameScreen* s = self.get();
            if (s && s->_fade == fade) s->gameObject().setActive(false);
        });
    }
}

void GameScreen::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    ctx.readRef<engine::ui::Text>(j, "CurrentScore", CurrentScore);
    ctx.readRef<engine::ui::Button>(j, "SkinButton", SkinButton);
    ctx.readRef<engine::ui::CanvasGroup>(j, "CanvasGroup", CanvasGroup);
}

void LoseScreen::start() {
    if (auto* b = NextLevel.get()) _nextListener = b->addListener([this] { OnNextLevelClick(); });
}
void LoseScreen::onDestroy() {
    if (auto* b = NextLevel.get()) b->removeListener(_nextListener);
}
void LoseScreen::OnNextLevelClick() {
    Helper::LoadLevel(true);
}

void LoseScreen::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    ctx.readRef<engine::ui::Text>(j, "CurrentScore", CurrentScore);
    ctx.readRef<engine::ui::Text>(j, "HighScore", HighScore);
    ctx.readRef<engine::ui::Button>(j, "NextLevel", NextLevel);
}

// GameScreen only begins its fade here and stays active until that ends. PauseScreen is left out
// because it follows the engine's pause state in update().
void UI::CloseAll() {
    if (auto* s = StartScreen.get()) s->Show(false);
    if (auto* s = GameScreen.get()) s->Show(false);
    if (auto* s = LoseScreen.get()) s->Show(false);
    if (auto* s = UnlockScreen.get()) s->Show(false);
    if (auto* s = SkinScreen.get()) s->Show(false);
    if (auto* s = SettingsScreen.get()) s->Show(false);
}

bool UI::BackOut() {
    // The settings panel opens over the start screen, the skins over the start or game screen.
    if (auto* s = SettingsScreen.get(); s && s->Back()) return true;
    // Reached only when the settings did not close, so one Escape closes at most one overlay.
    if (auto* s = SkinScreen.get(); s && s->Back()) return true;
    return false;
}

void UI::update() {
    engine::Keyboard& keys = engine::keyboard();
    // Clearing the key after an overlay has closed keeps later readers from acting on the same
    // press; when nothing closed, it stays set for them.
    if (keys.back && BackOut()) keys.back = false;
    if (auto* p = PauseScreen.get()) p->Follow(engine::paused());
}

void UI::awake() {
    gameObject().setPersistent(true);
    // Hands the saved motion and scale settings to the engine as soon as the UI wakes, without
    // waiting for a settings change.
    ApplyAccessibility();
    // Exactly one event system handles input.
    engine::ui::EventSystem* current = engine::ui::EventSystem::active();
    // When another event system is already active, this UI's own one gives way; if its own is the
    // active one, or none is, it stays enabled.
    if (current && current != EventSystem.get())
        if (auto* own = EventSystem.get()) own->enabled = false;
}

// The types are qualified because the members share their names: inside this class a plain
// StartScreen means the member, not the type.
void UI::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    ctx.readRef<engine::AudioSource>(j, "AudioSource", AudioSource);
    ctx.readRef<Oxbrine::StartScreen>(j, "StartScreen", StartScreen);
    ctx.readRef<Oxbrine::GameScreen>(j, "GameScreen", GameScreen);
    ctx.readRef<Oxbrine::UnlockScreen>(j, "UnlockScreen", UnlockScreen);
    ctx.readRef<Oxbrine::LoseScreen>(j, "LoseScreen", LoseScreen);
    ctx.readRef<engine::ui::EventSystem>(j, "EventSystem", EventSystem);
    ctx.readRef<Oxbrine::SkinScreen>(j, "SkinScreen", SkinScreen);
    ctx.readRef<Oxbrine::SettingsScreen>(j, "SettingsScreen", SettingsScreen);
    ctx.readRef<Oxbrine::PauseScreen>(j, "PauseScreen", PauseScreen);
}

}  // namespace Oxbrine
