#include "game/merging/field_collision_system.hpp"

#include "game/cubes/cube_view.hpp"

namespace Oxbrine {

namespace {
CubeView* ViewOf(const engine::ContactPoint& contact, const engine::Collision& report) {
    engine::Collider* collider = contact.otherCollider.get();
    if (!collider) collider = report.collider.get();
    return collider ? collider->gameObject().getInParent<CubeView>() : nullptr;
}
}  // namespace

void FieldCollisionSystem::Inject(ecs::Injector& in) {
    _world = &in.world();
    _touching = &_world->filter<Cube, Collided, OnField>(ecs::Exc<Bomb>{});
}

void FieldCollisionSystem::Run() {
    for (ecs::Entity e : *_touching) {
        // A cube already absorbed this run has a partner; pairing it again would make a number from nothing.
        if (_world->has<PlayCollisionEvent>(e)) continue;
        const engine::Collision& report = _world->get<Collided>(e).other;
        // A report's points name one other collider as a rule: find its view once.
        const engine::Collider* seen = nullptr;
        CubeView* seenView = nullptr;
        for (int i = 0; i < report.contactCount; ++i) {
            const engine::ContactPoint& contact = report.contacts[size_t(i)];
            const engine::Collider* collider = contact.otherCollider.get();
            if (!collider) collider = report.collider.get();
            if (collider != seen || !seen) {
                seen = collider;
                seenView = ViewOf(contact, report);
            }
            CubeView* other = seenView;
            if (!other || !other->Entity.alive()) continue;
            const ecs::Entity o = other->Entity;
            Cube& cube = _world->get<Cube>(e);
            if (other == cube.view.get() || !_world->has<OnField>(o)) continue;
            if (!_world->has<Cube>(o) || _world->has<PlayCollisionEvent>(o)) continue;
            const int32_t number = _world->get<Cube>(o).Number;
            if (number != cube.Number) continue;
            cube.Number = number * 2;
            _world->get<PlayCollisionEvent>(o) = PlayCollisionEvent{cube.Number, e};
        }
    }
}

}  // namespace Oxbrine
