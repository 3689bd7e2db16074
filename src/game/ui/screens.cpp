#include "game/ui/screens.hpp"

#include "engine/registry/registry.hpp"
#include "engine/scene/content.hpp"
#include "engine/tween/tween.hpp"
#include "game/core/helper.hpp"
#include "game/persistence/progress.hpp"

namespace Oxbrine {

namespace {
float fadeTime() {
    const StaticData* d = engine::Registry::Get<StaticData>();
    return d ? d->FadeTime : 0.5f;
}
UI* registeredUi() { return engine::Registry::Get<UI>(); }
}  // namespace

void SwitchToggle::setIsOn(bool v) {
    _isOn = v;
    if (auto* icon = Icon.get()) icon->sprite = v ? Active : Disabled;
    if (onValueChanged) onValueChanged(v);
}

void SwitchToggle::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    ctx.read(j, "Active", Active);
    ctx.read(j, "Disabled", Disabled);
    Icon = ctx.component<engine::ui::Image>(j, "Icon");
}

void StartScreen::start() {
    if (auto* s = SoundButton.get()) s->onValueChanged = [this](bool v) { OnSoundChange(v); };
    if (auto* v = VibrateButton.get()) v->onValueChanged = [this](bool on) { OnVibrateChange(on); };
    if (auto* b = SkinButton.get()) skinListener_ = b->addListener([this] { OnSkinButtonClick(); });
}

void StartScreen::onDestroy() {
    if (auto* s = SoundButton.get()) s->onValueChanged = nullptr;
    if (auto* v = VibrateButton.get()) v->onValueChanged = nullptr;
    if (auto* b = SkinButton.get()) b->removeListener(skinListener_);
}

void StartScreen::Show(bool state) {
    Screen::Show(state);
    if (!state) return;
    if (auto* v = VibrateButton.get()) v->setIsOn(Progress::VibrationOn());
    if (auto* s = SoundButton.get()) s->setIsOn(Progress::MusicOn());
}

void StartScreen::OnSkinButtonClick() {
    if (UI* ui = registeredUi())
        if (auto* skins = ui->SkinScreen.get()) skins->Show(true);
}
void StartScreen::OnVibrateChange(bool state) { Progress::SetVibrationOn(state); }
void StartScreen::OnSoundChange(bool state) { Progress::SetMusicOn(state); }

void StartScreen::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    SoundButton = ctx.component<SwitchToggle>(j, "SoundButton");
    VibrateButton = ctx.component<SwitchToggle>(j, "VibrateButton");
    SkinButton = ctx.component<engine::ui::Button>(j, "SkinButton");
}

void GameScreen::start() {
    if (auto* b = SkinButton.get()) skinListener_ = b->addListener([this] { OnSkinButtonClick(); });
}
void GameScreen::onDestroy() {
    if (auto* b = SkinButton.get()) b->removeListener(skinListener_);
}

void GameScreen::OnSkinButtonClick() {
    if (UI* ui = registeredUi())
        if (auto* skins = ui->SkinScreen.get()) skins->Show(true);
}

void GameScreen::Show(bool state) {
    engine::ui::CanvasGroup* group = CanvasGroup.get();
    const engine::ObjectHandle self = gameObject().handle();
    engine::Ref<engine::ui::CanvasGroup> g(group);
    auto setAlpha = [g](float a) {
        if (auto* cg = g.get()) cg->alpha = a;
    };
    if (state) {
        gameObject().setActive(true);
        setAlpha(0.0f);
        engine::tweens().add(self, 0.0f, 1.0f, fadeTime(), setAlpha);
    } else {
        setAlpha(1.0f);
        engine::tweens().add(self, 1.0f, 0.0f, fadeTime(), setAlpha, [self] {
            if (auto* o = self.get()) o->setActive(false);
        });
    }
}

void GameScreen::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    CurrentScore = ctx.component<engine::ui::Text>(j, "CurrentScore");
    SkinButton = ctx.component<engine::ui::Button>(j, "SkinButton");
    CanvasGroup = ctx.component<engine::ui::CanvasGroup>(j, "CanvasGroup");
}

void LoseScreen::start() {
    if (auto* b = NextLevel.get()) nextListener_ = b->addListener([this] { OnNextLevelClick(); });
}
void LoseScreen::onDestroy() {
    if (auto* b = NextLevel.get()) b->removeListener(nextListener_);
}
void LoseScreen::OnNextLevelClick() { Helper::LoadLevel(true); }

void LoseScreen::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    CurrentScore = ctx.component<engine::ui::Text>(j, "CurrentScore");
    HighScore = ctx.component<engine::ui::Text>(j, "HighScore");
    NextLevel = ctx.component<engine::ui::Button>(j, "NextLevel");
}

void UnlockScreen::Show(const UnlockInfo&) {
    // Until the reward screen exists, a win with a reward screen resumes play straight away.
    if (auto* world = engine::Registry::Get<ecs::World>()) Helper::ChangeState(*world, State::Playing);
}

void SkinScreen::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    Amount = ctx.component<engine::ui::Text>(j, "Amount");
    Price = ctx.component<engine::ui::Text>(j, "Price");
}

void UI::CloseAll() {
    if (auto* s = StartScreen.get()) s->Show(false);
    if (auto* s = GameScreen.get()) s->Show(false);
    if (auto* s = LoseScreen.get()) s->Show(false);
    if (auto* s = UnlockScreen.get()) s->Show(false);
    if (auto* s = SkinScreen.get()) s->Show(false);
}

void UI::awake() {
    gameObject().setPersistent(true);
    // Exactly one event system handles input.
    engine::ui::EventSystem* current = engine::ui::EventSystem::current();
    if (current && current != EventSystem.get())
        if (auto* own = EventSystem.get()) own->enabled = false;
}

void UI::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    AudioSource = ctx.component<engine::AudioSource>(j, "AudioSource");
    StartScreen = ctx.component<Oxbrine::StartScreen>(j, "StartScreen");
    GameScreen = ctx.component<Oxbrine::GameScreen>(j, "GameScreen");
    UnlockScreen = ctx.component<Oxbrine::UnlockScreen>(j, "UnlockScreen");
    LoseScreen = ctx.component<Oxbrine::LoseScreen>(j, "LoseScreen");
    EventSystem = ctx.component<engine::ui::EventSystem>(j, "EventSystem");
    SkinScreen = ctx.component<Oxbrine::SkinScreen>(j, "SkinScreen");
}

}  // namespace Oxbrine
