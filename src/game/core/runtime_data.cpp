/*
 * Looks up a cube number's colour, property block and scale. A missing block is built from
 * GetColor, which remembers its random draw, so the block matches the colour returned later.
 */
#include "game/core/runtime_data.hpp"

#include "engine/random/random.hpp"

namespace Oxbrine {

const engine::PropertyBlock& RuntimeData::GetPropertyBlock(int32_t cubeNumber) {
    auto it = Colors.find(cubeNumber);
    if (it != Colors.end()) return it->second;
    engine::PropertyBlock block;
    block.setColor("_Color", GetColor(cubeNumber));
    // The reference survives later insertions, because unordered_map does not move its elements.
    return Colors.emplace(cubeNumber, block).first->second;
}

glm::vec4 RuntimeData::GetColor(int32_t cubeNumber) {
    auto it = JustColors.find(cubeNumber);
    if (it != JustColors.end()) return it->second;
    const glm::vec4 c = engine::random().colorHSV();
    JustColors.emplace(cubeNumber, c);
    return c;
}

glm::vec3 RuntimeData::GetSize(int32_t cubeNumber) const {
    auto it = Sizes.find(cubeNumber);
    return glm::vec3(it != Sizes.end() ? it->second : BiggestSize);
}

}  // namespace Oxbrine
