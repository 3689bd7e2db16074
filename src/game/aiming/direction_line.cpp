/*
 * Resolves the aiming line's renderer from content, for the slingshot system to colour and
 * stretch.
 */
#include "game/aiming/direction_line.hpp"

#include "engine/scene/content.hpp"

namespace Oxbrine {

void DirectionLine::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    ctx.readRef<engine::LineRenderer>(j, "Line", Line);
}

}  // namespace Oxbrine
