// What the player sees of the ad network: the open interstitial or rewarded video over the whole game,
// and the banner in the strip the wrapper sizes at the bottom. It lives with the ad service, across
// scene loads, and its full-screen pages take every press, so nothing under an open ad is clicked.
#pragma once
#include "engine/scene/component.hpp"
#include "services/ad_network.hpp"

namespace engine::ui {
class Button;
class RectTransform;
class Text;
}  // namespace engine::ui

namespace Oxbrine {

class AdOverlayView : public engine::Component {
public:
    engine::Ref<engine::ui::RectTransform> Interstitial;  // the interstitial's page
    engine::Ref<engine::ui::Text> Countdown;              // seconds until it may close
    engine::Ref<engine::ui::Button> CloseInterstitial;
    engine::Ref<engine::ui::RectTransform> Rewarded;      // the rewarded video's page
    engine::Ref<engine::ui::RectTransform> ProgressFill;  // the progress bar's fill: its right anchor moves
    engine::Ref<engine::ui::Text> RewardIn;               // seconds left until the reward
    engine::Ref<engine::ui::Button> CloseRewarded;        // closes early, without the reward
    engine::Ref<engine::ui::RectTransform> Banner;        // the banner's picture inside the wrapper's panel

    void start() override;
    // After the frame's queued network work, so an ad opened or closed this frame is drawn as it is.
    void lateUpdate() override;
    void onDestroy() override;
    void load(const nlohmann::json& j, engine::LoadContext& ctx) override;

private:
    void ShowPage(services::AdKind kind);
    void Tick(const services::OpenAd& ad);

    services::AdKind _shown = services::AdKind::None;
    int _shownSeconds = -1;  // the whole seconds last written, so texts change once a second
    int _closeListener = 0;
    int _skipListener = 0;
};

}  // namespace Oxbrine
