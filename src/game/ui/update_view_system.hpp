// UpdateViewSystem: gives each cube marked Updated the colour, size, trail colours and face labels of
// its number.
#pragma once
#include "ecs/systems.hpp"
#include "game/core/components.hpp"

namespace Oxbrine {

class RuntimeData;
class StaticData;

class UpdateViewSystem : public ecs::System {
public:
    const char* Name() const override { return "UpdateViewSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;

private:
    ecs::World* _world = nullptr;
    ecs::Filter<Cube, Updated>* _updated = nullptr;
    StaticData* _staticData = nullptr;
    RuntimeData* _runtimeData = nullptr;
};

}  // namespace Oxbrine
