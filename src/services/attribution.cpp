/*
 * Hands out one Attribution object held in the engine context, creating it on the first call whose
 * key passes WellFormedKey; a malformed key yields null.
 */
#include "services/attribution.hpp"

#include <memory>

#include "engine/core/context.hpp"
#include "engine/log/log.hpp"

namespace services {

struct AttributionState {
    std::unique_ptr<Attribution> instance;
    bool keyRejected = false;
};

bool Attribution::WellFormedKey(const std::string& apiKey) {
    if (apiKey.size() != 32) return false;
    for (char c : apiKey)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

Attribution* Attribution::GetInstance(const std::string& apiKey) {
    AttributionState& s = engine::context().state<AttributionState>();
    // Once an instance exists the argument is not checked: a later call with another key, even a
    // malformed one, gets the first instance with its first key.
    if (s.instance) return s.instance.get();
    if (!WellFormedKey(apiKey)) {
        // The key itself stays out of the log.
        if (!s.keyRejected)
            engine::log::error(
                "attribution: the API key is not 32 upper-case letters and digits; attribution is off");
        // Silences repeats of the log line only; a later call with a well-formed key still creates
        // the instance.
        s.keyRejected = true;
        return nullptr;
    }
    s.instance = std::make_unique<Attribution>();
    s.instance->apiKey_ = apiKey;
    return s.instance.get();
}

void Attribution::Connect() {
    ++connects_;
}

}  // namespace services
