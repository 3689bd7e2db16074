/*
 * Turns typed progression, ad and design calls into named lists of key-value fields and appends
 * them to an event file. The public calls convert enums to fixed words, build a field array on the
 * stack and pass it to one shared send function. That function gets the file from state held in
 * the engine context and opens none until an event comes. The initialized flag is only recorded
 * and reported; sending does not consult it.
 */
#include "services/analytics_service.hpp"

#include <memory>
#include <span>

#include "engine/core/context.hpp"
#include "engine/scene/game_object.hpp"
#include "services/data_directory.hpp"
#include "services/event_file.hpp"

namespace services {
namespace {
struct AnalyticsState {
    bool initialized = false;
    // Made by the first event and then kept, so the events sent through it share one session id.
    std::unique_ptr<EventFile> file;
};
AnalyticsState& analyticsState() {
    return engine::context().state<AnalyticsState>();
}

// The data directory is read only when the file object is made, so it must be set before the first
// event. An empty directory gives an empty path, and events are then dropped. The fields only view
// their text, which must live until this returns.
void send(const char* name, std::span<const EventField> params) {
    AnalyticsState& s = analyticsState();
    if (!s.file) {
        const std::string& dir = dataDirectory();
        s.file = std::make_unique<EventFile>(dir.empty() ? std::string()
                                                         : dir + "/" + AnalyticsService::kFileName);
    }
    s.file->appendFields(name, params);
}

const char* toString(AnalyticsService::Progression p) {
    switch (p) {
        case AnalyticsService::Progression::Start:
            return "start";
        case AnalyticsService::Progression::Fail:
            return "fail";
        case AnalyticsService::Progression::Complete:
            return "complete";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}
const char* toString(AnalyticsService::AdAction a) {
    switch (a) {
        case AnalyticsService::AdAction::Request:
            return "request";
        case AnalyticsService::AdAction::Loaded:
            return "loaded";
        case AnalyticsService::AdAction::Show:
            return "show";
        case AnalyticsService::AdAction::FailedShow:
            return "failed_show";
        case AnalyticsService::AdAction::RewardReceived:
            return "reward_received";
        case AnalyticsService::AdAction::Clicked:
            return "clicked";
    }
    return "?";
}
const char* toString(AnalyticsService::AdType t) {
    switch (t) {
        case AnalyticsService::AdType::Interstitial:
            return "interstitial";
        case AnalyticsService::AdType::RewardedVideo:
            return "rewarded_video";
        case AnalyticsService::AdType::Banner:
            return "banner";
    }
    return "?";
}
}  // namespace

void AnalyticsService::awake() {
    gameObject().setPersistent(true);
}
void AnalyticsService::Initialize() {
    analyticsState().initialized = true;
}
bool AnalyticsService::initialized() {
    return analyticsState().initialized;
}

void AnalyticsService::ProgressionEvent(Progression status, const std::string& progression) {
    const EventField params[] = {{"status", toString(status)}, {"progression", progression}};
    send("progression", params);
}

void AnalyticsService::AdEvent(AdAction action, AdType type, const std::string& sdkName,
                               const std::string& placement) {
    const EventField params[] = {
        {"action", toString(action)}, {"type", toString(type)}, {"sdk", sdkName}, {"placement", placement}};
    send("ad", params);
}

void AnalyticsService::DesignEvent(const std::string& eventName, std::optional<float> value) {
    // A float is widened to double, so 0.1f is written as 0.10000000149011612.
    const EventField params[] = {{"event", eventName}, {"value", value.value_or(0.0f)}};
    // Without a value the span stops after "event", so the 0 placeholder is never written; a given
    // 0 is.
    send("design", std::span(params, value ? 2 : 1));
}

}  // namespace services
