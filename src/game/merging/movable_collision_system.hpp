// MovableCollisionSystem: first contact of a launched cube: lands it, merges or detonates it, asks for the
// next cube.
#pragma once
#include <array>

#include "ecs/systems.hpp"
#include "engine/physics/physics.hpp"
#include "game/core/components.hpp"

namespace Oxbrine {

class StaticData;

class MovableCollisionSystem : public ecs::System {
public:
    const char* Name() const override { return "MovableCollisionSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;

    static constexpr int BlastCapacity = 32;

private:
    // Ends the flight: the cube joins the field and is handed to physics.
    void Land(ecs::Entity e, Cube& cube);
    // The explosion check: a bomb marks every live cube in its radius, itself included.
    void DoBomb(ecs::Entity e, const Cube& cube);

    ecs::World* _world = nullptr;
    ecs::Filter<Cube, MoveForward, Collided>* _flying = nullptr;
    StaticData* _staticData = nullptr;
    std::array<engine::Collider*, BlastCapacity> _blast{};
};

}  // namespace Oxbrine
