#include "game/monetization/analytics_wrapper.hpp"

#include "engine/log/log.hpp"

namespace Oxbrine::Wrappers {

void AnalyticsWrapper::LogLevelStart(int level) { engine::log::info("analytics: level {} start", level); }
void AnalyticsWrapper::LogLevelFail(int level) { engine::log::info("analytics: level {} fail", level); }
void AnalyticsWrapper::LogLevelWin(int level) { engine::log::info("analytics: level {} complete", level); }

}  // namespace Oxbrine::Wrappers
