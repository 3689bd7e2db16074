// UpdateCountersSystem: on UpdateUIEvent (any number in a frame), refreshes the power-up buttons and
// the coin label once.
#pragma once
#include "ecs/systems.hpp"
#include "game/core/components.hpp"

namespace Oxbrine {

class UI;
class SceneData;
class PowerUpButton;

class UpdateCountersSystem : public ecs::System {
public:
    const char* Name() const override { return "UpdateCountersSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;

private:
    static void Refresh(PowerUpButton* button, int amount, bool granted);

    ecs::Filter<UpdateUIEvent>* _requests = nullptr;
    UI* _ui = nullptr;
    SceneData* _sceneData = nullptr;
};

}  // namespace Oxbrine
