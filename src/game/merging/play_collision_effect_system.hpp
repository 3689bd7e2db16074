// PlayCollisionEffectSystem: flies a merging cube into its partner and completes the merge.
#pragma once
#include <array>

#include "ecs/systems.hpp"
#include "engine/physics/physics.hpp"
#include "game/core/components.hpp"

namespace Oxbrine {

class StaticData;

class PlayCollisionEffectSystem : public ecs::System {
public:
    static constexpr int NeighbourSlots = 10;

    const char* Name() const override { return "PlayCollisionEffectSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;

private:
    // Hop towards an equal neighbour (or straight up), spin, feedback request, survivor refreshed.
    void Complete(ecs::Entity absorbed, ecs::Entity survivor, const PlayCollisionEvent& event,
                  const glm::vec3& at);
    void DestroyAbsorbed(ecs::Entity absorbed);

    ecs::World* _world = nullptr;
    ecs::Filter<TransformRef, PlayCollisionEvent>* _merging = nullptr;
    StaticData* _staticData = nullptr;
    std::array<engine::Collider*, NeighbourSlots> _neighbours{};
};

}  // namespace Oxbrine
