/*
 * Reports level progress, ad events and survey rewards to two receivers: the analytics service,
 * which gets every event, and the social SDK, which gets it only once initialised. The public
 * methods are thin: they choose the action, type and parameters, and levelEvent or ad does the
 * sending. Ad events are written to the log as well.
 */
#include "game/monetization/analytics_wrapper.hpp"

#include <fmt/format.h>

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/core/context.hpp"
#include "engine/log/log.hpp"
#include "services/analytics_service.hpp"
#include "services/social_sdk.hpp"

namespace Oxbrine::Wrappers {

namespace {

using services::AnalyticsService;
using services::SocialSdk;
using Action = AnalyticsService::AdAction;
using Type = AnalyticsService::AdType;

// Kept in the engine context rather than in a global. It holds the parameters of the last ad event
// sent to the social SDK.
struct AnalyticsWrapperState {
    nlohmann::json _eventCache = nlohmann::json::object();
};

void levelEvent(AnalyticsService::Progression status, const char* socialEvent, int number) {
    // Level 7 becomes "Level7" here, while the social SDK gets the bare number as a parameter.
    AnalyticsService::ProgressionEvent(status, fmt::format("Level{0}", number));
    if (!SocialSdk::IsInitialized()) return;
    const nlohmann::json parameters = {{"fb_level", number}};
    SocialSdk::LogAppEvent(socialEvent, std::nullopt, parameters);
}

using Params = std::initializer_list<std::pair<const char*, const std::string&>>;

// One log line per ad event too ("analytics: Interstitial Failed Not Ready"), so a run's ad history
// reads from the log alone.
void logAd(const std::string& adUnitId, Params params) {
    std::string line = "analytics: " + adUnitId;
    // The outer loop over keys fixes the order of words, whatever order the caller listed them in:
    // RewardedVideoFailed passes the reason before the placement, yet the line reads unit, action,
    // placement, reason. Keys the event lacks are skipped, and the ad unit is left out because it
    // already opens the line.
    for (const char* key :
         {AnalyticsWrapper::ActionKey, AnalyticsWrapper::PlacementKey, AnalyticsWrapper::ReasonKey})
        for (const auto& [k, value] : params)
            if (std::string_view(k) == key) line += " " + value;
    engine::log::info("{}", line);
}

void ad(Action action, Type type, const std::string& adUnitId, const char* socialEvent, Params params) {
    logAd(adUnitId, params);
    // This event has no field for placement or reason; those reach only the log line and the
    // social SDK.
    AnalyticsService::AdEvent(action, type, AnalyticsWrapper::IronSource, adUnitId);
    if (!SocialSdk::IsInitialized()) return;
    nlohmann::json& cache = engine::context().state<AnalyticsWrapperState>()._eventCache;
    // Emptied first, or the Reason of a failed ad would still be attached to the next event that
    // has none.
    cache = nlohmann::json::object();
    for (const auto& [key, value] : params) cache[key] = value;
    SocialSdk::LogAppEvent(socialEvent, std::nullopt, cache);
}

// Strings rather than literals because Params holds references: a literal would need a temporary
// std::string, and the reference would outlive it.
const std::string kRequest = "Request", kLoaded = "Loaded", kShow = "Show", kFailed = "Failed",
                  kAwardReceived = "AwardReceived", kClicked = "Clicked";

}  // namespace

// The social event for reaching a level is sent at its start; winning it sends CompletedLevel.
void AnalyticsWrapper::LogLevelStart(int l) {
    levelEvent(AnalyticsService::Progression::Start, "fb_mobile_level_achieved", l);
}
void AnalyticsWrapper::LogLevelFail(int l) {
    levelEvent(AnalyticsService::Progression::Fail, "FailedLevel", l);
}
void AnalyticsWrapper::LogLevelWin(int l) {
    levelEvent(AnalyticsService::Progression::Complete, "CompletedLevel", l);
}

void AnalyticsWrapper::InterstitialRequest(const std::string& adUnitId) {
    ad(Action::Request, Type::Interstitial, adUnitId, InterstitialKey,
       {{AdUnitKey, adUnitId}, {ActionKey, kRequest}});
}
void AnalyticsWrapper::InterstitialLoaded(const std::string& adUnitId) {
    ad(Action::Loaded, Type::Interstitial, adUnitId, InterstitialKey,
       {{AdUnitKey, adUnitId}, {ActionKey, kLoaded}});
}
void AnalyticsWrapper::ShowInterstitial(const std::string& adUnitId) {
    ad(Action::Show, Type::Interstitial, adUnitId, InterstitialKey,
       {{AdUnitKey, adUnitId}, {ActionKey, kShow}});
}
// Covers more than a failed show: the ad wrapper also calls it when loading fails and when an
// interstitial is wanted but not ready. The reason text tells these apart, since the action is
// FailedShow each time.
void AnalyticsWrapper::InterstitialFailed(const std::string& adUnitId, const std::string& reason) {
    ad(Action::FailedShow, Type::Interstitial, adUnitId, InterstitialKey,
       {{AdUnitKey, adUnitId}, {ActionKey, kFailed}, {ReasonKey, reason}});
}
void AnalyticsWrapper::RewardedVideoRequest(const std::string& adUnitId) {
    ad(Action::Request, Type::RewardedVideo, adUnitId, RewardedVideoKey,
       {{AdUnitKey, adUnitId}, {ActionKey, kRequest}});
}
void AnalyticsWrapper::RewardedVideoLoaded(const std::string& adUnitId) {
    ad(Action::Loaded, Type::RewardedVideo, adUnitId, RewardedVideoKey,
       {{AdUnitKey, adUnitId}, {ActionKey, kLoaded}});
}
void AnalyticsWrapper::RewardedVideoStartShow(const std::string& adUnitId, const std::string& placementId) {
    ad(Action::Show, Type::RewardedVideo, adUnitId, RewardedVideoKey,
       {{AdUnitKey, adUnitId}, {ActionKey, kShow}, {PlacementKey, placementId}});
}
// The placement is the one the caller asked to show, so awards can be matched with the start event
// of the same placement.
void AnalyticsWrapper::RewardedVideoReceiveAward(const std::string& adUnitId,
                                                 const std::string& placementId) {
    ad(Action::RewardReceived, Type::RewardedVideo, adUnitId, RewardedVideoKey,
       {{AdUnitKey, adUnitId}, {ActionKey, kAwardReceived}, {PlacementKey, placementId}});
}
void AnalyticsWrapper::RewardedVideoFailed(const std::string& adUnitId, const std::string& placementId,
                                           const std::string& reason) {
    ad(Action::FailedShow, Type::RewardedVideo, adUnitId, RewardedVideoKey,
       {{AdUnitKey, adUnitId}, {ActionKey, kFailed}, {ReasonKey, reason}, {PlacementKey, placementId}});
}
void AnalyticsWrapper::BannerRequest(const std::string& adUnitId) {
    ad(Action::Request, Type::Banner, adUnitId, BannerKey, {{AdUnitKey, adUnitId}, {ActionKey, kRequest}});
}
void AnalyticsWrapper::BannerClicked(const std::string& adUnitId) {
    ad(Action::Clicked, Type::Banner, adUnitId, BannerKey, {{AdUnitKey, adUnitId}, {ActionKey, kClicked}});
}
// A banner that fails to load is reported here too, under the FailedShow action.
void AnalyticsWrapper::BannerFailed(const std::string& adUnitId, const std::string& reason) {
    ad(Action::FailedShow, Type::Banner, adUnitId, BannerKey,
       {{AdUnitKey, adUnitId}, {ReasonKey, reason}, {ActionKey, kFailed}});
}

// The place becomes part of the event name, so "Menu" gives "GiveForSurveySuccessMenu" and each
// place is counted as an event of its own. The amount goes along as the value in both services.
void AnalyticsWrapper::GiveForSurvey(const std::string& place, float amount) {
    const std::string name = "GiveForSurveySuccess" + place;
    AnalyticsService::DesignEvent(name, amount);
    if (!SocialSdk::IsInitialized()) return;
    SocialSdk::LogAppEvent(name, amount, nlohmann::json::object());
}
// Nothing was given, so the event carries no value.
void AnalyticsWrapper::GiveForSurveyFail(const std::string& place) {
    const std::string name = "GiveForSurveyFail" + place;
    AnalyticsService::DesignEvent(name);
    if (!SocialSdk::IsInitialized()) return;
    SocialSdk::LogAppEvent(name, std::nullopt, nlohmann::json::object());
}

}  // namespace Oxbrine::Wrappers
