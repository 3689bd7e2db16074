// StartGameSystem: in Before, a press that is not over the UI requests Playing.
#pragma once
#include "ecs/systems.hpp"

namespace Oxbrine {

class RuntimeData;

class StartGameSystem : public ecs::System {
public:
    const char* Name() const override { return "StartGameSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;

private:
    ecs::World* _world = nullptr;
    RuntimeData* _runtimeData = nullptr;
};

}  // namespace Oxbrine
