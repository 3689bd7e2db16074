/*
 * Appends app events as lines to an event file that belongs to the current game's context. Both
 * LogAppEvent forms reach it through file(), which creates it on first use; logging does not
 * consult the flag that Init() sets.
 */
#include "services/social_sdk.hpp"

#include <memory>

#include "engine/core/context.hpp"
#include "services/data_directory.hpp"
#include "services/event_file.hpp"

namespace services {
namespace {
struct SocialState {
    bool initialized = false;
    std::unique_ptr<EventFile> file;
};
SocialState& socialState() {
    return engine::context().state<SocialState>();
}
EventFile& file() {
    SocialState& s = socialState();
    if (!s.file) {
        const std::string& dir = dataDirectory();
        // Without a data directory the path stays empty; joining would give
        // "/social_events.jsonl", a file at the filesystem root.
        s.file = std::make_unique<EventFile>(dir.empty() ? std::string() : dir + "/" + SocialSdk::kFileName);
    }
    return *s.file;
}
}  // namespace

void SocialSdk::Init() {
    socialState().initialized = true;
}
bool SocialSdk::IsInitialized() {
    return socialState().initialized;
}

void SocialSdk::LogAppEvent(const std::string& name, std::optional<float> valueToSum,
                            const nlohmann::json& parameters) {
    nlohmann::json extra = nlohmann::json::object();
    if (valueToSum) extra["valueToSum"] = *valueToSum;
    file().append(name, parameters, extra);
}

void SocialSdk::LogAppEvent(std::string_view name, std::optional<float> valueToSum,
                            std::span<const EventField> parameters) {
    // The entry exists even without a value; the span below then has length 0, so the placeholder
    // 0.0f is not passed on.
    const EventField extra[] = {{"valueToSum", valueToSum.value_or(0.0f)}};
    file().appendFields(name, parameters, std::span(extra, valueToSum ? 1 : 0));
}

}  // namespace services
