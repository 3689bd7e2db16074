// SaveFieldSystem: stores the field (field cubes and the launch cube) once per run when asked.
#pragma once
#include <vector>

#include "ecs/systems.hpp"
#include "game/core/components.hpp"
#include "game/persistence/field_state.hpp"

namespace Oxbrine {

class RuntimeData;

class SaveFieldSystem : public ecs::System {
public:
    const char* Name() const override { return "SaveFieldSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;

private:
    ecs::Filter<SaveField>* _requests = nullptr;
    ecs::Filter<Cube, OnField>* _field = nullptr;
    ecs::World* _world = nullptr;
    RuntimeData* _runtimeData = nullptr;
    FieldState _snapshot;  // reused, so a save allocates no cube list once it has grown
};

}  // namespace Oxbrine
