/*
 * Ends the flight of a launched cube when it touches another cube or the border. Land moves the
 * entity from MoveForward to OnField; then an equal cube is doubled and the flying one is marked
 * for absorption, while in the other cases DoBomb gets its chance. Contacts with anything else
 * leave the cube flying. Doubling happens here, but blast victims are only marked, and
 * DestroyCubeSystem removes them.
 */
#include "game/merging/movable_collision_system.hpp"

#include "engine/physics/physics_world.hpp"
#include "engine/render/render.hpp"
#include "engine/scene/content.hpp"
#include "game/core/static_data.hpp"
#include "game/cubes/cube_view.hpp"

namespace Oxbrine {

namespace {
// Falls back to the report's own collider when the contact point names none; the result can still
// be null.
engine::Collider* ColliderOf(const engine::ContactPoint& contact, const engine::Collision& report) {
    engine::Collider* collider = contact.otherCollider.get();
    return collider ? collider : report.collider.get();
}
}  // namespace

void MovableCollisionSystem::Inject(ecs::Injector& in) {
    _world = &in.world();
    _flying = &_world->filter<Cube, MoveForward, Collided>();
    _staticData = in.get<StaticData>();
}

void MovableCollisionSystem::Run() {
    bool flightEnded = false;
    for (ecs::Entity e : *_flying) {
        const engine::Collision& report = _world->get<Collided>(e).other;
        for (int i = 0; i < report.contactCount; ++i) {
            engine::Collider* collider = ColliderOf(report.contacts[size_t(i)], report);
            if (!collider) continue;
            CubeView* other = collider->gameObject().getInParent<CubeView>();
            Cube& cube = _world->get<Cube>(e);
            if (other && other->Entity.alive()) {
                // Landing comes before the comparison, so the cube joins the field whether or not
                // it merges.
                Land(e, cube);
                const ecs::Entity o = other->Entity;
                // A cube already being absorbed has its partner; it takes no second one.
                const bool equal = _world->has<Cube>(o) && !_world->has<PlayCollisionEvent>(o) &&
                                   _world->get<Cube>(o).Number == cube.Number &&
                                   cube.Number < MaxNumber(_staticData);
                // When an 8 hits an 8, the cube that was hit becomes 16 and the flying one
                // receives the event with 16 and its partner. At the largest number both stay as
                // they are, since doubling would pass the limit.
                if (equal) {
                    Cube& hit = _world->get<Cube>(o);
                    hit.Number *= 2;
                    if (engine::RigidBody* body = other->Body.get())
                        body->addImpulse(glm::vec3(0.0f, _staticData->UpPower, 0.0f));
                    _world->get<PlayCollisionEvent>(e) = PlayCollisionEvent{hit.Number, o};
                } else {
                    DoBomb(e, cube);
                }
                flightEnded = true;
            } else if (collider->gameObject().tag == "Border") {
                // Reached only when the collider belongs to no live cube, so a cube contact takes
                // precedence over the tag.
                Land(e, cube);
                DoBomb(e, cube);
                flightEnded = true;
            }
        }
    }
    // However many flights end in a run, one next launch cube is asked for.
    if (flightEnded) _world->get<SpawnCube>(_world->create());
}

// Hands the cube over from scripted flight to physics. The components are swapped even if the
// view, trail or body is missing, so the entity cannot stay in flight.
void MovableCollisionSystem::Land(ecs::Entity e, Cube& cube) {
    if (CubeView* view = cube.view.get()) {
        if (engine::TrailRenderer* trail = view->Trail.get()) {
            trail->autodestruct = true;
            _world->get<FadingTrail>(e).trail = trail;
        }
        if (engine::RigidBody* body = view->Body.get()) {
            body->isKinematic = false;
            body->useGravity = true;
        }
    }
    // Takes the entity out of the flying filter, so later runs do not land it again; OnField opens
    // it to field merges and the lose line.
    _world->del<MoveForward>(e);
    _world->get<OnField>(e);
}

// Does nothing for a cube without Bomb, so callers need not check first.
void MovableCollisionSystem::DoBomb(ecs::Entity e, const Cube& cube) {
    if (!_world->has<Bomb>(e)) return;
    CubeView* view = cube.view.get();
    if (!view) return;
    const glm::vec3 centre = view->transform().position();
    // At most BlastCapacity colliders are written to _blast, and only the first n entries belong
    // to this blast.
    const int n =
        engine::physics().overlapSphere(centre, _staticData->ExplosionRadius, _blast.data(), BlastCapacity);
    for (int i = 0; i < n; ++i) {
        if (_staticData->ExplosionEffect)
            _staticData->ExplosionEffect->instantiate(centre, glm::quat(1, 0, 0, 0));
        CubeView* caught = _blast[size_t(i)]->gameObject().getInParent<CubeView>();
        // Several colliders may lead to the same cube; it still carries a single Destroy mark.
        if (caught && caught->Entity.alive()) _world->get<Destroy>(caught->Entity);
    }
}

}  // namespace Oxbrine
