// SaveFieldSystem: stores the field (field cubes and the launch cube) once per run when asked, as soon
// as the field lies still.
#pragma once
#include <string>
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
    // No cube gliding into its partner and every field cube lying still.
    bool Settled();
    // The pose the entity had in the last stored snapshot; false when it was not in it.
    bool LastFinitePose(ecs::Entity e, CubeDesc& desc) const;

    ecs::Filter<SaveField>* _requests = nullptr;
    ecs::Filter<Cube, OnField>* _field = nullptr;
    ecs::Filter<PlayCollisionEvent>* _merging = nullptr;
    ecs::World* _world = nullptr;
    RuntimeData* _runtimeData = nullptr;
    bool _pending = false;       // asked for, waiting for the field to settle
    double _pendingSince = 0.0;  // frame clock of the first request not yet served
    CubeDesc _launch;            // the launch cube as the latest request found it
    ecs::Entity _launchEntity{};
    // The last stored snapshot and the next one, with the entity of each cube entry; reused, so a save
    // allocates nothing once they have grown.
    FieldState _snapshot, _building;
    std::vector<ecs::Entity> _snapshotEntities, _buildingEntities;
    std::string _text;  // the stored text, built in place
};

}  // namespace Oxbrine
