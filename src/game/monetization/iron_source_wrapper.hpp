// The game's door to the ad network: interstitials, rewarded videos with
// an observable outcome, and the bottom banner.
#pragma once
#include <string>

#include "engine/rx/observable.hpp"
#include "engine/scene/component.hpp"

namespace Oxbrine::Wrappers {

class IronSourceWrapper : public engine::Component {
public:
    bool NoAds = false;

    void Init();
    bool HasRewarded() const;
    // false at once when no video is ready; otherwise the outcome after the video (true: rewarded).
    engine::rx::Observable<bool> ShowRewarded(const std::string& placementId);
    void RequestInterstitial();
    bool EnoughTimeHasPassed() const;
    void ShowInterstitial();
    void ShowBanner();
    void HideBanner();

    void awake() override;
    void load(const nlohmann::json& j, engine::LoadContext& ctx) override;

private:
    bool initialised_ = false;
};

}  // namespace Oxbrine::Wrappers
