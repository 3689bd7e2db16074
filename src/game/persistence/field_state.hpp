// The saved field: the field cubes in save order and the launch cube.
#pragma once
#include <vector>

#include "game/core/enums.hpp"

namespace Oxbrine {

struct FieldState {
    std::vector<CubeDesc> Cubes;
    CubeDesc CurrentCube;
    bool operator==(const FieldState&) const = default;
};

}  // namespace Oxbrine
