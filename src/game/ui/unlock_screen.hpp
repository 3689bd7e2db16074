// The level reward screen after a win: the reached number with its icon, a plain reward for declining
// and a larger one for a rewarded video. Either choice fades the screen out and resumes play.
#pragma once
#include "engine/ui/ui.hpp"
#include "game/core/static_data.hpp"
#include "game/ui/screen.hpp"

namespace Oxbrine {

class UnlockScreen : public Screen {
public:
    engine::Ref<engine::ui::Button> RewardButton;
    engine::Ref<engine::ui::Button> NoThanksButton;
    engine::Ref<engine::ui::Image> Icon;
    engine::Ref<engine::ui::Text> NumberLabel;
    engine::Ref<engine::ui::Image> RewardIcon;
    engine::Ref<engine::ui::Text> RewardText;
    engine::Ref<engine::ui::Image> RvRewardIcon;
    engine::Ref<engine::ui::Text> RvRewardText;
    engine::Ref<engine::ui::CanvasGroup> CanvasGroup;

    // Fills the screen with the level's rewards, fades it in and holds the decline button back 2 s.
    void Show(const UnlockInfo& unlockInfo);
    // true fades in; false fades out and then resumes play (nothing when hidden or already closing).
    void Show(bool state) override;
    void ShowNoThanksButton();
    void OnRewardClicked();
    void OnNoThanksButtonClicked();

    void awake() override;
    void onDestroy() override;
    void load(const nlohmann::json& j, engine::LoadContext& ctx) override;

private:
    void SetAlpha(float alpha);

    UnlockInfo _unlockInfo;
    // A choice has been made (or the screen was closed): until the next show, presses and late video
    // rewards add nothing, so a press while fading out cannot pay twice.
    bool _closing = false;
    int _fade = 0;     // the latest fade; an older one stops touching the screen
    int _decline = 0;  // the latest hold-back of the decline button
    int _rewardListener = 0;
    int _noThanksListener = 0;
};

}  // namespace Oxbrine
