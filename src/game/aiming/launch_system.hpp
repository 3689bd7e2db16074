// LaunchSystem: launches every cube that carries Launch.
#pragma once
#include "ecs/systems.hpp"
#include "game/core/components.hpp"

namespace Oxbrine {

class RuntimeData;
class StaticData;

class LaunchSystem : public ecs::System {
public:
    const char* Name() const override { return "LaunchSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;

private:
    // Null until Inject fills them, and Run dereferences them unchecked, so injection comes first.
    // The filter is taken from the world by address and not owned here.
    ecs::World* _world = nullptr;
    ecs::Filter<Cube, Launch>* _launches = nullptr;
    StaticData* _staticData = nullptr;
    RuntimeData* _runtimeData = nullptr;
};

}  // namespace Oxbrine
