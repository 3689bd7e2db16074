#include "game/ui/click_button_system.hpp"

namespace Oxbrine {

void ClickButtonSystem::Inject(ecs::Injector&) {}

void ClickButtonSystem::Run() {}

}  // namespace Oxbrine
