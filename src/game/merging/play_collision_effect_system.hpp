// PlayCollisionEffectSystem: flies a merging cube into its partner and completes the merge.
#pragma once
#include "ecs/systems.hpp"

namespace Oxbrine {

class PlayCollisionEffectSystem : public ecs::System {
public:
    const char* Name() const override { return "PlayCollisionEffectSystem"; }
    void Inject(ecs::Injector& in) override;
    void Run() override;
};

}  // namespace Oxbrine
