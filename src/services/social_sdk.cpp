/*
 * Writes social app events through an EventFile that is created on the first event and kept in the
 * engine context beside the initialised flag.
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
}  // namespace

void SocialSdk::Init() {
    socialState().initialized = true;
}
bool SocialSdk::IsInitialized() {
    return socialState().initialized;
}

void SocialSdk::LogAppEvent(const std::string& name, std::optional<float> valueToSum,
                            const nlohmann::json& parameters) {
    SocialState& s = socialState();
    if (!s.file) {
        const std::string& dir = dataDirectory();
        // The path is fixed here, so the data directory must be set before the first event; with
        // none set, the empty path makes append() drop events.
        s.file = std::make_unique<EventFile>(dir.empty() ? std::string() : dir + "/" + kFileName);
    }
    nlohmann::json extra = nlohmann::json::object();
    // An absent value leaves the key out, so it stays distinct from 0.
    if (valueToSum) extra["valueToSum"] = *valueToSum;
    s.file->append(name, parameters, extra);
}

}  // namespace services
