#include "services/game_analytics.hpp"

#include "engine/scene/game_object.hpp"

namespace services {
namespace {
bool g_initialized = false;
}

void GameAnalytics::awake() { gameObject().setPersistent(true); }
void GameAnalytics::Initialize() { g_initialized = true; }
bool GameAnalytics::initialized() { return g_initialized; }

}  // namespace services
