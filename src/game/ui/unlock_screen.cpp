/*
 * Presents the reward for a won level and pays it out once. Show(UnlockInfo) fills the widgets,
 * then Show(true) fades the screen in and ShowNoThanksButton starts the wait for the decline
 * button. A press on either button pays its own reward and calls Show(false), whose finished fade
 * resumes the game and hides the screen. Tweens and video answers arrive later, so they find the
 * screen through a Ref and compare counters or _closing before touching it.
 */
#include "game/ui/unlock_screen.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "ecs/ecs.hpp"
#include "engine/log/log.hpp"
#include "engine/registry/registry.hpp"
#include "engine/scene/content.hpp"
#include "engine/tween/tween.hpp"
#include "game/core/components.hpp"
#include "game/core/helper.hpp"
#include "game/core/runtime_data.hpp"
#include "game/monetization/iron_source_wrapper.hpp"
#include "game/persistence/progress.hpp"

namespace Oxbrine {

namespace {

// Seconds the decline button stays hidden after the screen is shown.
constexpr float kDeclineHoldBack = 2.0f;

float fadeTime() {
    const StaticData* d = engine::Registry::Get<StaticData>();
    return d ? d->FadeTime : StaticData{}.FadeTime;
}

void setSprite(engine::ui::Image* image, const Sprite& sprite) {
    if (image) image->sprite = sprite;
}
void setText(engine::ui::Text* text, const std::string& value) {
    if (text) text->text = value;
}

}  // namespace

void UnlockScreen::awake() {
    if (auto* b = RewardButton.get()) _rewardListener = b->addListener([this] { OnRewardClicked(); });
    if (auto* b = NoThanksButton.get())
        _noThanksListener = b->addListener([this] { OnNoThanksButtonClicked(); });
    // Showing copies the level's unlock; room for the longest one keeps a level win off the heap.
    if (const StaticData* d = engine::Registry::Get<StaticData>()) {
        size_t most = 0;
        for (const UnlockInfo& u : d->Unlocks) most = std::max(most, u.PossibleNumbers.size());
        _unlockInfo.PossibleNumbers.reserve(most);
    }
}

void UnlockScreen::onDestroy() {
    if (auto* b = RewardButton.get()) b->removeListener(_rewardListener);
    if (auto* b = NoThanksButton.get()) b->removeListener(_noThanksListener);
}

void UnlockScreen::Show(const UnlockInfo& unlockInfo) {
    // A copy is kept because the rewards are paid later, when a button is pressed or a video ends.
    _unlockInfo = unlockInfo;
    const RuntimeData* rt = engine::Registry::Get<RuntimeData>();
    if (rt && rt->CurrentSkin && !rt->CurrentSkin->UnlockSkinIcons.empty()) {
        const std::vector<Sprite>& icons = rt->CurrentSkin->UnlockSkinIcons;
        const int n = int(icons.size());
        // Wraps any icon number into the list, negative ones included, since % keeps the sign in
        // C++. With 4 icons, 5 gives icon 1, and -1 gives (-1 + 4) % 4 = 3, the last icon. Without
        // a skin or icons the picture stays as it was.
        setSprite(Icon.get(), icons[size_t(((unlockInfo.IconNumber % n) + n) % n)]);
    }
    setText(NumberLabel.get(), std::to_string(unlockInfo.Number));
    setSprite(RewardIcon.get(), StaticDataHelper::ToSprite(unlockInfo.RewardInfo.Type));
    setText(RewardText.get(), fmt::format("x{0}", unlockInfo.RewardInfo.Amount));
    setSprite(RvRewardIcon.get(), StaticDataHelper::ToSprite(unlockInfo.RvRewardInfo.Type));
    setText(RvRewardText.get(), fmt::format("x{0}", unlockInfo.RvRewardInfo.Amount));
    // The object is made active here before the decline timer is started on it.
    Show(true);
    ShowNoThanksButton();
}

void UnlockScreen::SetAlpha(float alpha) {
    if (auto* group = CanvasGroup.get()) group->alpha = alpha;
}

void UnlockScreen::Show(bool state) {
    engine::Ref<UnlockScreen> self(this);
    if (state) {
        _closing = false;
        // Each fade takes a new number and its callbacks act only while that number is the latest.
        // If the screen is shown again during fade-out 2, the new fade is 3, so the end of fade 2
        // can no longer hide the screen or change the game state.
        const int fade = ++_fade;
        gameObject().setActive(true);
        SetAlpha(0.0f);
        engine::tweens().add(gameObject().handle(), 0.0f, 1.0f, fadeTime(), [self, fade](float a) {
            if (UnlockScreen* s = self.get(); s && s->_fade == fade) s->SetAlpha(a);
        });
        return;
    }
    if (!gameObject().activeSelf() || _closing) return;
    // Set at the start of the fade, not at its end, because the buttons are still on screen while
    // it runs.
    _closing = true;
    const int fade = ++_fade;
    SetAlpha(1.0f);
    engine::tweens().add(
        gameObject().handle(), 1.0f, 0.0f, fadeTime(),
        [self, fade](float a) {
            if (UnlockScreen* s = self.get(); s && s->_fade == fade) s->SetAlpha(a);
        },
        [self, fade] {
            UnlockScreen* s = self.get();
            if (!s || s->_fade != fade) return;
            ecs::World* world = engine::Registry::Get<ecs::World>();
            const RuntimeData* rt = engine::Registry::Get<RuntimeData>();
            // The fade takes time, so the world is looked up when it ends and may be gone or
            // destroyed by then; the screen is hidden in either case.
            if (world && !world->destroyed()) {
                // Only a won level resumes: a run lost meanwhile stays lost, and a freshly loaded
                // level waits for its first tap.
                if (rt && rt->State == State::Win) Helper::ChangeState(*world, State::Playing);
                // Asks for the counters to be refreshed, so that the reward just paid shows in
                // them.
                world->get<UpdateUIEvent>(world->create());
            }
            s->gameObject().setActive(false);
        });
}

void UnlockScreen::ShowNoThanksButton() {
    engine::ui::Button* button = NoThanksButton.get();
    if (!button) return;
    button->gameObject().setActive(false);
    // Works like _fade: if the screen is shown again within the 2 s, the first timer finds a newer
    // number and leaves the button hidden until the second one ends.
    const int decline = ++_decline;
    engine::Ref<UnlockScreen> self(this);
    engine::tweens().delayedCall(gameObject().handle(), kDeclineHoldBack, [self, decline] {
        UnlockScreen* s = self.get();
        if (!s || s->_decline != decline) return;
        if (auto* b = s->NoThanksButton.get()) b->gameObject().setActive(true);
    });
}

void UnlockScreen::OnNoThanksButtonClicked() {
    if (_closing) return;
    // The reward is added before the fade starts, so it does not depend on the fade finishing.
    // Show(false) then sets _closing, which stops a second press at the check above.
    Progress::AddReward(_unlockInfo.RewardInfo);
    Show(false);
}

void UnlockScreen::OnRewardClicked() {
    if (_closing) return;
    auto* ads = engine::Registry::Get<Wrappers::IronSourceWrapper>();
    if (!ads) return;
    engine::Ref<UnlockScreen> self(this);
    ads->ShowRewarded("UnlockScreen")
        .subscribe(
            [self](const bool& rewarded) {
                UnlockScreen* s = self.get();
                // The player may decline while the video is pending. The plain reward has then
                // closed the screen, and the video's late answer must not add the larger one. Of
                // two pending videos, the first success closes the screen in the same way.
                if (!rewarded || !s || s->_closing) return;
                Progress::AddReward(s->_unlockInfo.RvRewardInfo);
                s->Show(false);
            },
            [](const std::string& error) { engine::log::error("UnlockScreen video: {}", error); });
}

void UnlockScreen::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    ctx.readRef<engine::ui::Button>(j, "RewardButton", RewardButton);
    ctx.readRef<engine::ui::Button>(j, "NoThanksButton", NoThanksButton);
    ctx.readRef<engine::ui::Image>(j, "Icon", Icon);
    ctx.readRef<engine::ui::Text>(j, "NumberLabel", NumberLabel);
    ctx.readRef<engine::ui::Image>(j, "RewardIcon", RewardIcon);
    ctx.readRef<engine::ui::Text>(j, "RewardText", RewardText);
    ctx.readRef<engine::ui::Image>(j, "RvRewardIcon", RvRewardIcon);
    ctx.readRef<engine::ui::Text>(j, "RvRewardText", RvRewardText);
    ctx.readRef<engine::ui::CanvasGroup>(j, "CanvasGroup", CanvasGroup);
}

}  // namespace Oxbrine
