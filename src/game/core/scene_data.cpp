/*
 * Reads the component's references from the scene content and reports a failure when the launch
 * point or the camera is missing.
 */
#include "game/core/scene_data.hpp"

#include "engine/scene/content.hpp"
#include "game/cubes/spawn_zone.hpp"
#include "game/flow/power_up_button.hpp"

namespace Oxbrine {

void SceneData::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    ctx.readRef<Oxbrine::SpawnZone>(j, "SpawnZone", SpawnZone);
    ctx.readRef<engine::Camera>(j, "Camera", Camera);
    ctx.readRef<engine::ImpulseSource>(j, "ImpulseSource", ImpulseSource);
    ctx.readRef<BombButtonView>(j, "BombButton", BombButton);
    ctx.readRef<RampButtonView>(j, "RampButton", RampButton);
    // The other three are not checked here, so their users test them first, as InitializeSystem
    // does with BombButton.
    if (!SpawnZone || !Camera) ctx.fail("SceneData", "needs SpawnZone and Camera");
}

}  // namespace Oxbrine
