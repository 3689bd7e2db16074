// WinSystem: while Playing, a refreshed cube that reaches the level's target requests Win.
#pragma once
#include "ecs/systems.hpp"
#include "game/core/components.hpp"

namespace Oxbrine {

class RuntimeData;

class WinSystem : public ecs::System {
public:
    const char* Name() const override { return "WinSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;

private:
    ecs::World* _world = nullptr;
    ecs::Filter<Cube, Updated>* _updated = nullptr;
    RuntimeData* _runtimeData = nullptr;
};

}  // namespace Oxbrine
