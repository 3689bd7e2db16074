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
        // The trail's late update drops points older than its time and removes its object once none is
        // left; the newest point tells whether that happens in this frame. Hidden now, it draws what it
        // would have drawn (nothing) and stays.
        const int count = trail->pointCount();
        if (count == 0) continue;  // not drawn yet
        const int last = (trail->firstPoint() + count - 1) % engine::TrailRenderer::MaxPoints;
        if (now - double(trail->history()[size_t(last)].born) > double(trail->time)) {
            trail->gameObject().setActive(false);
            world.del<FadingTrail>(e);
        }
    }
}

}  // namespace Oxbrine
