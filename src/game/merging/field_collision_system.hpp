// FieldCollisionSystem: merges between touching field cubes of equal number (bombs excluded).
#pragma once
#include "ecs/systems.hpp"
#include "game/core/components.hpp"

namespace Oxbrine {

class StaticData;

class FieldCollisionSystem : public ecs::System {
public:
    const char* Name() const override { return "FieldCollisionSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;

private:
    ecs::World* _world = nullptr;
    const StaticData* _staticData = nullptr;
    ecs::Filter<Cube, Collided, OnField>* _touching = nullptr;
};

}  // namespace Oxbrine
