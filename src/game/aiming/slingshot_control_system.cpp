#include "game/aiming/slingshot_control_system.hpp"

namespace Oxbrine {

void SlingshotControlSystem::Inject(ecs::Injector&) {}

void SlingshotControlSystem::Run() {}

}  // namespace Oxbrine
