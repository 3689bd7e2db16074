#include "game/ui/update_counters_system.hpp"

namespace Oxbrine {

void UpdateCountersSystem::Inject(ecs::Injector&) {}

void UpdateCountersSystem::Run() {}

}  // namespace Oxbrine
