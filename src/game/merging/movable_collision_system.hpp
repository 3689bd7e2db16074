// MovableCollisionSystem: first contact of a launched cube: lands it, merges or detonates it, asks for the next cube.
#pragma once
#include "ecs/systems.hpp"

namespace Oxbrine {

class MovableCollisionSystem : public ecs::System {
public:
    const char* Name() const override { return "MovableCollisionSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;
};

}  // namespace Oxbrine
