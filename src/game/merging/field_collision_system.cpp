#include "game/merging/field_collision_system.hpp"

#include "game/core/static_data.hpp"
#include "game/cubes/cube_view.hpp"

namespace Oxbrine {

void FieldCollisionSystem::Inject(ecs::Injector& in) {
    _world = &in.world();
    _touching = &_world->filter<Cube, Collided, OnField>(ecs::Exc<Bomb>{});
    _staticData = in.get<StaticData>();
}

void FieldCollisionSystem::Run() {
    for (ecs::Entity e : *_touching) {
        // A cube already absorbed this run has a partner; pairing it again would make a number from nothing.
        if (_world->has<PlayCollisionEvent>(e)) continue;
        const engine::Collision& report = _world->get<Collided>(e).other;
        Cube& cube = _world->get<Cube>(e);
        const CubeView* self = cube.view.get();
        // A report's points name one other collider as a rule: a point naming the collider of the point
        // before it, while this cube's number is unchanged, comes to the same answer as that one.
        const engine::Collider* last = nullptr;
        int32_t lastNumber = 0;
        for (int i = 0; i < report.contactCount; ++i) {
            const engine::ContactPoint& contact = report.contacts[size_t(i)];
            const engine::Collider* collider = contact.otherCollider.get();
            if (!collider) collider = report.collider.get();
            if (i > 0 && collider == last && cube.Number == lastNumber) continue;
            last = collider;
            lastNumber = cube.Number;
            CubeView* other = collider ? collider->gameObject().getInParent<CubeView>() : nullptr;
            if (!other || !other->Entity.alive()) continue;
            const ecs::Entity o = other->Entity;
            if (other == self || !_world->has<OnField>(o)) continue;
            if (!_world->has<Cube>(o) || _world->has<PlayCollisionEvent>(o)) continue;
            const int32_t number = _world->get<Cube>(o).Number;
            // Cubes at the largest number stay apart: their double would pass it.
            if (number != cube.Number || number >= MaxNumber(_staticData)) continue;
            cube.Number = number * 2;
            _world->get<PlayCollisionEvent>(o) = PlayCollisionEvent{cube.Number, e};
        }
    }
}

}  // namespace Oxbrine
