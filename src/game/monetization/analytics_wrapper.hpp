// The one place that reports events: level progress and the life of ads.
#pragma once
#include <string>

namespace Oxbrine::Wrappers {

// Has no instance and no set-up call; the functions can be used before the social SDK is ready, in
// which case its share of the event is dropped, not queued.
struct AnalyticsWrapper {
    static void LogLevelStart(int level);
    static void LogLevelFail(int level);
    static void LogLevelWin(int level);

    // These keys serve twice: as the social event's name and, in the ad wrapper's calls, as the ad
    // unit id.
    static constexpr const char* InterstitialKey = "Interstitial";
    static constexpr const char* RewardedVideoKey = "RV";
    static constexpr const char* BannerKey = "Banner";

    static void InterstitialRequest(const std::string& adUnitId);
    // The ad wrapper calls this when the interstitial has closed, not when it opens.
    static void ShowInterstitial(const std::string& adUnitId);
    static void InterstitialFailed(const std::string& adUnitId, const std::string& reason);
    static void RewardedVideoLoaded(const std::string& adUnitId);
    static void RewardedVideoStartShow(const std::string& adUnitId, const std::string& placementId);
    static void RewardedVideoReceiveAward(const std::string& adUnitId, const std::string& placementId);
    static void RewardedVideoFailed(const std::string& adUnitId, const std::string& placementId,
                                    const std::string& reason);
    static void BannerClicked(const std::string& adUnitId);
    static void BannerFailed(const std::string& adUnitId, const std::string& reason);
};

}  // namespace Oxbrine::Wrappers
