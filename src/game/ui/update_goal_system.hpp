// UpdateGoalSystem: keeps the level goal on the game screen in step (level, the biggest field cube
// against the target) and celebrates each completed level with a banner, a burst and a sound.
#pragma once
#include "ecs/systems.hpp"
#include "game/core/components.hpp"

namespace Oxbrine {

class UI;
class RuntimeData;
class StaticData;
class GoalView;

class UpdateGoalSystem : public ecs::System {
public:
    const char* Name() const override { return "UpdateGoalSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;

private:
    void PlayWinSound();

    ecs::World* _world = nullptr;
    ecs::Filter<Cube, Updated>* _updated = nullptr;
    ecs::Filter<Cube, OnField>* _field = nullptr;
    UI* _ui = nullptr;
    RuntimeData* _runtimeData = nullptr;
    StaticData* _staticData = nullptr;
    GoalView* _view = nullptr;
};

}  // namespace Oxbrine
