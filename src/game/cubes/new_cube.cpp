/*
 * Prepares a cube's entity, number and template, leaving the scene object and the remaining
 * components to the caller.
 */
#include "game/cubes/new_cube.hpp"

#include "game/core/components.hpp"
#include "game/core/helper.hpp"
#include "game/core/runtime_data.hpp"

namespace Oxbrine {

NewCube BeginCube(ecs::World& world, RuntimeData& rt, CubeType type, int32_t number, const char* system) {
    CheckCubeType(type, system);
    NewCube c;
    // Only 0 draws a number: 8 stays 8, while a bomb requested with 0 draws one that -1 then
    // replaces.
    c.Number = number == 0 ? Helper::Random(rt.UnlockInfo.PossibleNumbers) : number;
    c.Entity = world.create();
    if (type == CubeType::None) {
        c.Template = rt.CurrentSkin->Cube;
        world.get<Resizable>(c.Entity);
    } else {
        c.Template = rt.CurrentSkin->Bomb;
        world.get<Bomb>(c.Entity);
        c.Number = -1;
    }
    return c;
}

}  // namespace Oxbrine
