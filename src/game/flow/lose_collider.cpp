/*
 * Turns a trigger contact into a request for State::Lose, provided the contact leads to a live
 * cube entity on the field that has outlasted its grace period. The state is not changed here, so
 * contacts keep sending requests until ChangeStateSystem applies one.
 */
#include "game/flow/lose_collider.hpp"

#include "engine/log/log.hpp"
#include "engine/registry/registry.hpp"
#include "engine/scene/game_object.hpp"
#include "engine/time/clock.hpp"
#include "game/core/components.hpp"
#include "game/core/helper.hpp"
#include "game/core/runtime_data.hpp"
#include "game/cubes/cube_view.hpp"

namespace Oxbrine {

void LoseCollider::Check(engine::Collider& other) {
    RuntimeData* rt = engine::Registry::Get<RuntimeData>();
    if (!rt || rt->State != State::Playing) return;
    CubeView* view = other.gameObject().getInParent<CubeView>();
    if (!view) return;
    const ecs::Entity e = view->Entity;
    if (!e.alive() || !e.world()->has<OnField>(e)) return;
    ecs::World& world = *e.world();
    // A cube whose LifeTime value is 10.0 may touch the line at 11.9 without effect, but loses at
    // 12.1.
    if (engine::time::now() - double(world.get<LifeTime>(e).value) > double(GracePeriod)) {
        engine::log::info("Collide with {} (CubeView)", view->gameObject().name);
        Helper::ChangeState(world, State::Lose);
    }
}

}  // namespace Oxbrine
