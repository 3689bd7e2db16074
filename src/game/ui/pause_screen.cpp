#include "game/ui/pause_screen.hpp"

#include "ecs/ecs.hpp"
#include "engine/log/log.hpp"
#include "engine/registry/registry.hpp"
#include "game/core/components.hpp"

namespace Oxbrine {

void PauseScreen::Follow(bool paused) {
    if (paused == _paused) return;
    _paused = paused;
    Show(paused);
    engine::log::info("{}", paused ? "paused" : "resumed");
    if (!paused) return;
    // A game closed while in the background comes back as it was left.
    ecs::World* world = engine::Registry::Get<ecs::World>();
    if (world && !world->destroyed()) world->get<SaveField>(world->create());
}

}  // namespace Oxbrine
