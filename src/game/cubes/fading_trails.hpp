// Landed cubes' trails are hidden in the frame they would have faded out and removed themselves, so
// that a cube keeps its trail object for when it is used again (see CubePool).
#pragma once
#include "ecs/ecs.hpp"

namespace Oxbrine {

// Once a frame, after the pipeline and before the trails' own late update.
void HideFadedTrails(ecs::World& world);

}  // namespace Oxbrine
