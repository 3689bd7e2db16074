#include "game/cubes/fading_trails.hpp"

#include "engine/render/render.hpp"
#include "engine/time/clock.hpp"
#include "game/core/components.hpp"

namespace Oxbrine {

void HideFadedTrails(ecs::World& world) {
    const double now = engine::time::now();
    for (ecs::Entity e : world.filter<FadingTrail>()) {
        engine::TrailRenderer* trail = world.get<FadingTrail>(e).trail.get();
        if (!trail || !trail->autodestruct) {
            world.del<FadingTrail>(e);
            continue;
        }
        // The trail's late update would remove its object in this frame. Hidden now, it draws what it
        // would have drawn (nothing) and stays.
        if (trail->agedOut(now)) {
            trail->gameObject().setActive(false);
            world.del<FadingTrail>(e);
        }
    }
}

}  // namespace Oxbrine
