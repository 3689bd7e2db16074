// The remote switches of the ad policy, read afresh at every decision, and the one rule the merge and
// level-load triggers share.
#pragma once
#include <string>

namespace Oxbrine::Wrappers {
class IronSourceWrapper;
}

namespace Oxbrine {

struct AdHelper {
    static bool NeedRewardedVideo();
    static bool PlayInterstitialAfterTimer();
    // A rewarded video under the placement when the remote settings ask for one and one is available
    // (its outcome ignored, nothing granted); otherwise an interstitial, under the ad service's limits.
    static void ShowRewardedOrInterstitial(Wrappers::IronSourceWrapper& ads, const std::string& placementId);
};

}  // namespace Oxbrine
