// The first steps of making any cube: the number (drawn when 0, -1 for a bomb), the entity with
// Resizable or Bomb, and the skin's template. Shared by the launch-cube and field-cube spawning.
#pragma once
#include "ecs/ecs.hpp"
#include "game/core/static_data.hpp"

namespace Oxbrine {

class RuntimeData;

struct NewCube {
    ecs::Entity Entity;
    int32_t Number = 0;
    Oxbrine::Template Template = nullptr;
};

// Throws std::out_of_range (naming `system`) for a type outside the members; nothing is made then.
NewCube BeginCube(ecs::World& world, RuntimeData& runtimeData, CubeType type, int32_t number,
                  const char* system);

}  // namespace Oxbrine
