// The one place that reports events: level progress and the life of ads.
#pragma once
#include <string>

namespace Oxbrine::Wrappers {

struct AnalyticsWrapper {
    static void LogLevelStart(int level);
    static void LogLevelFail(int level);
    static void LogLevelWin(int level);
};

}  // namespace Oxbrine::Wrappers
