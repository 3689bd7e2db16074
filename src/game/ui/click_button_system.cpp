/*
 * Turns a pointer press into a power-up request by casting a ray from the camera through the
 * pressed point. Inject must come first, because Run uses the stored pointers unchecked. Run walks
 * the hits and, at the first one belonging to a pad, creates an entity carrying the matching start
 * event.
 */
#include "game/ui/click_button_system.hpp"

#include "engine/input/pointer.hpp"
#include "engine/physics/physics_world.hpp"
#include "game/core/components.hpp"
#include "game/core/runtime_data.hpp"
#include "game/core/scene_data.hpp"
#include "game/flow/power_up_button.hpp"

namespace Oxbrine {

namespace {
// "Unlimited" rays: far beyond the scene, still finite for the physics engine.
constexpr float kUnlimited = 10000.0f;
}  // namespace

void ClickButtonSystem::Inject(ecs::Injector& in) {
    _world = &in.world();
    _sceneData = in.get<SceneData>();
    _runtimeData = in.get<RuntimeData>();
}

void ClickButtonSystem::Run() {
    if (_runtimeData->State != State::Playing || !engine::pointer().down) return;
    const engine::Camera* camera = _sceneData->Camera.get();
    if (!camera) return;
    const engine::Ray ray = camera->screenPointToRay(engine::pointer().position);
    // The size of _hits caps how many colliders one press can report.
    const int n =
        engine::physics().raycastAll(ray.origin, ray.direction, kUnlimited, _hits.data(), int(_hits.size()));
    // Hits on other objects are passed over, so something overlapping a pad does not by itself
    // swallow the press.
    for (int i = 0; i < n; ++i) {
        engine::Collider* c = _hits[size_t(i)].collider;
        if (!c) continue;
        const engine::GameObject& go = c->gameObject();
        if (go.getInParent<BombButtonView>()) {
            _world->get<StartBombPowerUpEvent>(_world->create());
            // Returning here keeps a ray through both pads from raising two requests.
            return;
        }
        if (go.getInParent<RampButtonView>()) {
            _world->get<StartRampPowerUpEvent>(_world->create());
            return;
        }
    }
}

}  // namespace Oxbrine
