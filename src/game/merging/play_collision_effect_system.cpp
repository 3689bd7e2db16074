/*
 * Drives each merging cube, frame by frame, into the partner named in its PlayCollisionEvent and
 * settles the merge on arrival. Run first strips the entity of its Cube and takes it out of
 * ordinary physics, then moves and turns it; on arrival Complete gives the survivor an impulse,
 * raises a SpawnMergeEffect request for the feedback and counts the merge. Whether the merge
 * completes or the partner is lost, DestroyAbsorbed hands the object back to the pool and removes
 * the entity.
 */
#include "game/merging/play_collision_effect_system.hpp"

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "engine/physics/physics_world.hpp"
#include "engine/random/random.hpp"
#include "engine/scene/object_store.hpp"
#include "engine/time/clock.hpp"
#include "game/core/run_stats.hpp"
#include "game/core/static_data.hpp"
#include "game/cubes/cube_pool.hpp"
#include "game/cubes/cube_view.hpp"

namespace Oxbrine {

namespace {

constexpr float ArrivalDistance = 1e-5f;

glm::vec3 MoveTowards(const glm::vec3& from, const glm::vec3& to, float maxStep) {
    const glm::vec3 d = to - from;
    const float dist = glm::length(d);
    // A distance of 10 with a step of 2.5 covers a quarter of the way; a step that reaches or
    // passes the goal returns the goal itself, so nothing overshoots. The zero test keeps the
    // division below defined.
    if (dist <= maxStep || dist == 0.0f) return to;
    return from + d * (maxStep / dist);
}

glm::quat RotateTowards(const glm::quat& from, const glm::quat& to, float maxDegrees) {
    // A quaternion and its negative are the same rotation, hence the absolute value; the cap stops
    // rounding from pushing acos out of its domain into NaN. A dot of 0.7071 gives 90 degrees, so
    // a limit of 9 slerps a tenth of the way.
    const float cosHalf = std::min(std::abs(glm::dot(from, to)), 1.0f);
    const float degrees = glm::degrees(2.0f * std::acos(cosHalf));
    if (degrees <= maxDegrees || degrees == 0.0f) return to;
    return glm::normalize(glm::slerp(from, to, maxDegrees / degrees));
}

}  // namespace

void PlayCollisionEffectSystem::Inject(ecs::Injector& in) {
    _world = &in.world();
    _merging = &_world->filter<TransformRef, PlayCollisionEvent>();
    _staticData = in.get<StaticData>();
}

void PlayCollisionEffectSystem::Run() {
    const float dt = engine::time::delta();
    const StaticData& data = *_staticData;
    for (ecs::Entity m : *_merging) {
        // From the first frame on it stops being a cube: no saves, merges, wins or losses count it.
        if (_world->has<Cube>(m)) {
            if (CubeView* view = _world->get<Cube>(m).view.get()) {
                if (engine::Collider* collider = view->Collider.get()) collider->setTrigger(true);
                if (engine::RigidBody* body = view->Body.get()) body->isKinematic = true;
            }
            _world->del<Cube>(m);
        }

        // A copy, because Complete still reads Number after the entity that holds the event is
        // destroyed.
        const PlayCollisionEvent event = _world->get<PlayCollisionEvent>(m);
        const ecs::Entity s = event.With;
        engine::Transform* mine = _world->get<TransformRef>(m).get();
        // A partner that has started its own merge has lost its Cube too, so it is no longer a
        // target, and this cube is removed without impulse, effect or statistics.
        engine::Transform* target = s.alive() && _world->has<TransformRef>(s) && _world->has<Cube>(s)
                                        ? _world->get<TransformRef>(s).get()
                                        : nullptr;
        if (!mine || !target) {
            DestroyAbsorbed(m);
            continue;
        }

        const glm::vec3 goal = target->position();
        const glm::vec3 at = MoveTowards(mine->position(), goal, dt * data.MergeAnimationSpeed);
        mine->setPosition(at);
        mine->setRotation(RotateTowards(mine->rotation(), target->rotation(), dt * data.MergeRotationSpeed));
        if (glm::distance(at, goal) < ArrivalDistance) Complete(m, s, event, at);
    }
}

void PlayCollisionEffectSystem::Complete(ecs::Entity absorbed, ecs::Entity survivor,
                                         const PlayCollisionEvent& event, const glm::vec3& at) {
    const StaticData& data = *_staticData;
    const Cube cube = _world->get<Cube>(survivor);
    CubeView* view = cube.view.get();
    const glm::vec3 survivorAt = _world->get<TransformRef>(survivor).get()->position();
    const glm::vec3 centre = view ? view->transform().position() : survivorAt;
    const engine::Collider* own = view ? view->Collider.get() : nullptr;

    glm::vec3 hop(0.0f, 1.0f, 0.0f);
    const int found =
        engine::physics().overlapSphere(centre, data.AnalyzeRadius, _neighbours.data(), NeighbourSlots);
    for (int i = 0; i < found; ++i) {
        engine::Collider* collider = _neighbours[size_t(i)];
        // The survivor's own collider lies in its own search sphere. The absorbed cube is there
        // too, but it has no Cube any more, so the component check below drops it.
        if (!collider || collider->gameObject().destroying() || collider == own) continue;
        CubeView* other = collider->gameObject().getInParent<CubeView>();
        if (!other || !other->Entity.alive() || !_world->has<Cube>(other->Entity)) continue;
        if (_world->get<Cube>(other->Entity).Number != cube.Number) continue;
        // Up and towards it; the last match in query order wins.
        hop = glm::normalize(other->transform().position() - survivorAt + glm::vec3(0.0f, 1.0f, 0.0f));
    }
    if (engine::RigidBody* body = view ? view->Body.get() : nullptr) {
        body->addImpulse(hop * data.UpPower);
        body->addTorqueImpulse(engine::random().onUnitSphere());
    }

    _world->get<SpawnMergeEffect>(_world->create()) = SpawnMergeEffect{event.Number, at};
    _world->get<Updated>(survivor);
    DestroyAbsorbed(absorbed);

    RunStats& stats = RunStats::Get();
    ++stats.Merges;
    stats.NoteCube(event.Number);
}

void PlayCollisionEffectSystem::DestroyAbsorbed(ecs::Entity absorbed) {
    // The TransformRef leads to the pooled object, so it has to be read before the entity goes.
    if (engine::GameObject* go = _world->get<TransformRef>(absorbed).value.get()) CubePool::Give(*go);
    _world->destroy(absorbed);
}

}  // namespace Oxbrine
