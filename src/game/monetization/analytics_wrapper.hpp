// The one place that reports events: level progress, the life of ads, and design events. Each goes to
// the analytics service, always, and then to the social SDK when that is initialised (dropped, not
// queued, before). Ad and level events take no memory from the heap once the event files' line buffers
// have grown (see services::EventFile).
#pragma once
#include <string>

namespace Oxbrine::Wrappers {

struct AnalyticsWrapper {
    static constexpr const char* IronSource = "IronSource";
    static constexpr const char* AdUnitKey = "AdUnit";
    static constexpr const char* ActionKey = "Action";
    static constexpr const char* ReasonKey = "Reason";
    static constexpr const char* PlacementKey = "Placement";
    // These keys serve twice: as the social event's name and, in the ad wrapper's calls, as the ad
    // unit id.
    static constexpr const char* InterstitialKey = "Interstitial";
    static constexpr const char* RewardedVideoKey = "RV";
    static constexpr const char* BannerKey = "Banner";

    static void LogLevelStart(int level);
    static void LogLevelFail(int level);
    static void LogLevelWin(int level);

    static void InterstitialRequest(const std::string& adUnitId);
    static void InterstitialLoaded(const std::string& adUnitId);
    static void ShowInterstitial(const std::string& adUnitId);
    static void InterstitialFailed(const std::string& adUnitId, const std::string& reason);
    static void RewardedVideoRequest(const std::string& adUnitId);
    static void RewardedVideoLoaded(const std::string& adUnitId);
    static void RewardedVideoStartShow(const std::string& adUnitId, const std::string& placementId);
    static void RewardedVideoReceiveAward(const std::string& adUnitId, const std::string& placementId);
    static void RewardedVideoFailed(const std::string& adUnitId, const std::string& placementId,
                                    const std::string& reason);
    static void BannerRequest(const std::string& adUnitId);
    static void BannerClicked(const std::string& adUnitId);
    static void BannerFailed(const std::string& adUnitId, const std::string& reason);

    static void GiveForSurvey(const std::string& place, float amount);
    static void GiveForSurveyFail(const std::string& place);
};

}  // namespace Oxbrine::Wrappers
