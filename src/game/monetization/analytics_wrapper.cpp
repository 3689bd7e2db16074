#include "game/monetization/analytics_wrapper.hpp"

#include "engine/log/log.hpp"

namespace Oxbrine::Wrappers {

void AnalyticsWrapper::LogLevelStart(int level) { engine::log::info("analytics: level {} start", level); }
void AnalyticsWrapper::LogLevelFail(int level) { engine::log::info("analytics: level {} fail", level); }
void AnalyticsWrapper::LogLevelWin(int level) { engine::log::info("analytics: level {} complete", level); }

// Ad events: logged until the analytics sinks take them.
void AnalyticsWrapper::InterstitialRequest(const std::string& adUnitId) {
    engine::log::info("analytics: {} Request", adUnitId);
}
void AnalyticsWrapper::ShowInterstitial(const std::string& adUnitId) {
    engine::log::info("analytics: {} Show", adUnitId);
}
void AnalyticsWrapper::InterstitialFailed(const std::string& adUnitId, const std::string& reason) {
    engine::log::info("analytics: {} Failed {}", adUnitId, reason);
}
void AnalyticsWrapper::RewardedVideoLoaded(const std::string& adUnitId) {
    engine::log::info("analytics: {} Loaded", adUnitId);
}
void AnalyticsWrapper::RewardedVideoStartShow(const std::string& adUnitId, const std::string& placementId) {
    engine::log::info("analytics: {} Show {}", adUnitId, placementId);
}
void AnalyticsWrapper::RewardedVideoReceiveAward(const std::string& adUnitId,
                                                 const std::string& placementId) {
    engine::log::info("analytics: {} AwardReceived {}", adUnitId, placementId);
}
void AnalyticsWrapper::RewardedVideoFailed(const std::string& adUnitId, const std::string& placementId,
                                           const std::string& reason) {
    engine::log::info("analytics: {} Failed {} {}", adUnitId, placementId, reason);
}
void AnalyticsWrapper::BannerClicked(const std::string& adUnitId) {
    engine::log::info("analytics: {} Clicked", adUnitId);
}
void AnalyticsWrapper::BannerFailed(const std::string& adUnitId, const std::string& reason) {
    engine::log::info("analytics: {} Failed {}", adUnitId, reason);
}

}  // namespace Oxbrine::Wrappers
