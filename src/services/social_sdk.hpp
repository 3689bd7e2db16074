// Stand-in of the social SDK: initialised once per game; its app events (name, optional value to sum,
// parameters) go to one line each in "social_events.jsonl" in the data directory.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "services/event_file.hpp"

namespace services {

struct SocialSdk {
    static constexpr const char* kFileName = "social_events.jsonl";

    static void Init();
    static bool IsInitialized();
    // Events before Init() are the caller's to drop; this writes whatever it is given.
    static void LogAppEvent(const std::string& name, std::optional<float> valueToSum,
                            const nlohmann::json& parameters);
    // The same line, written without taking memory (see EventFile).
    static void LogAppEvent(std::string_view name, std::optional<float> valueToSum,
                            std::span<const EventField> parameters);
};

}  // namespace services
