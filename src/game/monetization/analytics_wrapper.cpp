/*
 * Turns calls about levels, ads and surveys into events for the analytics service and the social
 * SDK. Level calls go through levelEvent and ad calls through ad, which also writes the log line;
 * the survey calls make both sends themselves. Nothing is kept between calls, so their order
 * matters only to whoever reads the reports.
 */
#include "game/monetization/analytics_wrapper.hpp"

#include <fmt/format.h>

#include <initializer_list>
#include <iterator>
#include <span>
#include <string_view>
#include <utility>

#include "engine/log/log.hpp"
#include "services/analytics_service.hpp"
#include "services/social_sdk.hpp"

namespace Oxbrine::Wrappers {

namespace {

using services::AnalyticsService;
using services::SocialSdk;
using Action = AnalyticsService::AdAction;
using Type = AnalyticsService::AdType;

using services::EventField;

// Level 7 goes out as progression "Level7" and, under the social event's own name, as the number 7
// in "fb_level".
void levelEvent(AnalyticsService::Progression status, const char* socialEvent, int number) {
    AnalyticsService::ProgressionEvent(status, fmt::format("Level{0}", number));
    if (!SocialSdk::IsInitialized()) return;
    const EventField parameters[] = {{"fb_level", number}};
    SocialSdk::LogAppEvent(socialEvent, std::nullopt, std::span<const EventField>(parameters));
}

using Params = std::initializer_list<std::pair<const char*, const std::string&>>;

// One log line per ad event too ("analytics: Interstitial Failed Not Ready"), so a run's ad history
// reads from the log alone.
void logAd(const std::string& adUnitId, Params params) {
    fmt::memory_buffer line;  // on the stack up to its inline size: no line of ours is longer
    fmt::format_to(std::back_inserter(line), "analytics: {}", adUnitId);
    // The outer loop fixes the word order as action, placement, reason, whatever order the caller
    // used: RewardedVideoFailed passes the reason before the placement, yet the line reads "RV
    // Failed shop Not ready". A key the caller left out adds nothing, and the ad unit is not in
    // the list because it already opens the line.
    for (const char* key :
         {AnalyticsWrapper::ActionKey, AnalyticsWrapper::PlacementKey, AnalyticsWrapper::ReasonKey})
        for (const auto& [k, value] : params)
            if (std::string_view(k) == key) fmt::format_to(std::back_inserter(line), " {}", value);
    engine::log::info("{}", std::string_view(line.data(), line.size()));
}

// The log line and the analytics event come before the SDK check, so they go out even when the
// social event is dropped. Params holds references, so the strings must live until this returns;
// the callers' arguments and the constants below do.
void ad(Action action, Type type, const std::string& adUnitId, const char* socialEvent, Params params) {
    logAd(adUnitId, params);
    AnalyticsService::AdEvent(action, type, AnalyticsWrapper::IronSource, adUnitId);
    if (!SocialSdk::IsInitialized()) return;
    // The callers below pass at most four; a longer list would keep its first four.
    EventField fields[4] = {{"", ""}, {"", ""}, {"", ""}, {"", ""}};
    size_t n = 0;
    // n counts the filled slots and the span ends there, so blank fillers are not sent:
    // InterstitialRequest sends two fields, not four.
    for (const auto& [key, value] : params)
        if (n < std::size(fields)) fields[n++] = {key, value};
    SocialSdk::LogAppEvent(socialEvent, std::nullopt, std::span<const EventField>(fields, n));
}

// Strings rather than literals, because Params refers to std::string objects; a report can point
// at these without building a temporary.
const std::string kRequest = "Request", kLoaded = "Loaded", kShow = "Show", kFailed = "Failed",
                  kAwardReceived = "AwardReceived", kClicked = "Clicked";

}  // namespace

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
// Serves a failed load, a failed show and an ad that was not ready; they share the FailedShow
// action, so the reason tells them apart.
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
void AnalyticsWrapper::RewardedVideoReceiveAward(const std::string& adUnitId,
                                                 const std::string& placementId) {
    ad(Action::RewardReceived, Type::RewardedVideo, adUnitId, RewardedVideoKey,
       {{AdUnitKey, adUnitId}, {ActionKey, kAwardReceived}, {PlacementKey, placementId}});
}
// Its four pairs fill the field array in ad() exactly, so a fifth would not reach the social event
// unless that array grows.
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
void AnalyticsWrapper::BannerFailed(const std::string& adUnitId, const std::string& reason) {
    ad(Action::FailedShow, Type::Banner, adUnitId, BannerKey,
       {{AdUnitKey, adUnitId}, {ReasonKey, reason}, {ActionKey, kFailed}});
}

// The place is joined on without a separator: "Shop" gives "GiveForSurveySuccessShop". The amount
// travels as the value of both events.
void AnalyticsWrapper::GiveForSurvey(const std::string& place, float amount) {
    const std::string name = "GiveForSurveySuccess" + place;
    AnalyticsService::DesignEvent(name, amount);
    if (!SocialSdk::IsInitialized()) return;
    SocialSdk::LogAppEvent(name, amount, std::span<const EventField>());
}
// A failure has no amount, so the design event is sent without one and the social event gets
// nullopt.
void AnalyticsWrapper::GiveForSurveyFail(const std::string& place) {
    const std::string name = "GiveForSurveyFail" + place;
    AnalyticsService::DesignEvent(name);
    if (!SocialSdk::IsInitialized()) return;
    SocialSdk::LogAppEvent(name, std::nullopt, std::span<const EventField>());
}

}  // namespace Oxbrine::Wrappers
