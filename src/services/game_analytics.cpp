/*
 * Keeps the initialized flag in the engine context, apart from the component, so the static calls
 * need no instance; awake() marks the owning object persistent.
 */
#include "services/game_analytics.hpp"

#include "engine/core/context.hpp"
#include "engine/scene/game_object.hpp"

namespace services {
namespace {
struct AnalyticsState {
    bool initialized = false;
};
}  // namespace

void GameAnalytics::awake() { gameObject().setPersistent(true); }
void GameAnalytics::Initialize() { engine::context().state<AnalyticsState>().initialized = true; }
bool GameAnalytics::initialized() { return engine::context().state<AnalyticsState>().initialized; }

}  // namespace services
