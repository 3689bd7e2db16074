/*
 * Chooses which ad to show from remote switches that count as off when they are not set. Each call
 * asks the settings again, so a changed value takes effect at the next decision.
 */
#include "game/monetization/ad_helper.hpp"

#include "game/monetization/iron_source_wrapper.hpp"
#include "services/remote_settings.hpp"

namespace Oxbrine {

bool AdHelper::NeedRewardedVideo() {
    return services::RemoteSettings::GetBool("PlayRewardedVideoInsteadOfInterstitial", false);
}

bool AdHelper::PlayInterstitialAfterTimer() {
    return services::RemoteSettings::GetBool("PlayInterstitialAfterTimer", false);
}

void AdHelper::ShowRewardedOrInterstitial(Wrappers::IronSourceWrapper& ads, const std::string& placementId) {
    // A wanted but unavailable video falls through to the interstitial.
    if (NeedRewardedVideo() && ads.HasRewarded()) {
        // Nobody keeps the subscription: the video's own end completes it.
        ads.ShowRewarded(placementId).subscribe([](const bool&) {});
        return;
    }
    ads.ShowInterstitial();
}

}  // namespace Oxbrine
