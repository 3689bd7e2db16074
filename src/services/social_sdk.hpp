// Stand-in of the social SDK: initialised once per game; its app events (name, optional value to sum,
// parameters) go to one line each in "social_events.jsonl" in the data directory.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace services {

struct SocialSdk {
    static constexpr const char* kFileName = "social_events.jsonl";

    static void Init();
    static bool IsInitialized();
    // Events before Init() are the caller's to drop; this writes whatever it is given.
    static void LogAppEvent(const std::string& name, std::optional<float> valueToSum,
                            const nlohmann::json& parameters);
};

}  // namespace services
