/*
 * Reads the zone's width from the scene data.
 */
#include "game/cubes/spawn_zone.hpp"

#include "engine/scene/content.hpp"

namespace Oxbrine {

void SpawnZone::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    ctx.read(j, "Width", Width);
}

}  // namespace Oxbrine
