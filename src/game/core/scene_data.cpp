#include "game/core/scene_data.hpp"

#include "engine/scene/content.hpp"
#include "game/cubes/spawn_zone.hpp"
#include "game/flow/power_up_button.hpp"

namespace Oxbrine {

void SceneData::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    SpawnZone = ctx.component<Oxbrine::SpawnZone>(j, "SpawnZone");
    Camera = ctx.component<engine::Camera>(j, "Camera");
    ImpulseSource = ctx.component<engine::ImpulseSource>(j, "ImpulseSource");
    BombButton = ctx.component<BombButtonView>(j, "BombButton");
    RampButton = ctx.component<RampButtonView>(j, "RampButton");
    if (!SpawnZone || !Camera) ctx.fail("SceneData", "needs SpawnZone and Camera");
}

}  // namespace Oxbrine
