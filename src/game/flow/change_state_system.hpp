// ChangeStateSystem: applies every state-change request in order, with the entry effects of the new
// state (screens, score, level, analytics, the saved field).
#pragma once
#include "ecs/systems.hpp"
#include "game/core/components.hpp"

namespace Oxbrine {

class RuntimeData;
class StaticData;
class UI;

class ChangeStateSystem : public ecs::System {
public:
    const char* Name() const override { return "ChangeStateSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;

private:
    void Enter(State state);

    ecs::World* _world = nullptr;
    ecs::Filter<ChangeStateEvent>* _requests = nullptr;
    ecs::Filter<Cube>* _cubes = nullptr;
    RuntimeData* _runtimeData = nullptr;
    UI* _ui = nullptr;
    StaticData* _staticData = nullptr;
};

}  // namespace Oxbrine
