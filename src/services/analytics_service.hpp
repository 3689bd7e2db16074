// Stand-in of the analytics service: its scene object is made once per run and survives scene loads;
// its progression, ad and design events go to one line each in "analytics_events.jsonl" in the data
// directory.
#pragma once
#include <optional>
#include <string>

#include "engine/scene/component.hpp"

namespace services {

class AnalyticsService : public engine::Component {
public:
    static constexpr const char* kFileName = "analytics_events.jsonl";

    enum class Progression { Start, Fail, Complete };
    enum class AdAction { Request, Loaded, Show, FailedShow, RewardReceived, Clicked };
    enum class AdType { Interstitial, RewardedVideo, Banner };

    void awake() override;
    static void Initialize();
    static bool initialized();

    static void ProgressionEvent(Progression status, const std::string& progression);
    static void AdEvent(AdAction action, AdType type, const std::string& sdkName,
                        const std::string& placement);
    static void DesignEvent(const std::string& eventName, std::optional<float> value = std::nullopt);
};

}  // namespace services
