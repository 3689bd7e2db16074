// The player's accessibility settings put to work: the colour-blind safe cube colours with a label
// ink that stays readable on each, reduced motion and the UI scale handed to the engine.
#pragma once
#include <array>
#include <cstdint>
#include <glm/glm.hpp>

namespace ecs {
class World;
}

namespace Oxbrine {

class RuntimeData;

// Cube colours for 2, 4, 8, ... (entry i for 2^(i+1)), chosen so that every pair stays far apart in
// normal vision and under simulated protanopia, deuteranopia and tritanopia; past the table the colours
// repeat, and the printed number tells those cubes apart.
extern const std::array<glm::vec4, 12> SafePalette;
glm::vec4 SafeColor(int32_t number);

// WCAG contrast ratio of two opaque colours (1 to 21).
float ContrastRatio(const glm::vec4& a, const glm::vec4& b);
// Near-black or white, whichever reads better on the colour.
glm::vec4 LabelInk(const glm::vec4& background);

// Reduced motion and the UI scale from the progress store into the engine.
void ApplyAccessibility();
// Fills the scene's colour tables from the skin, or from the safe palette when that setting is on, and
// marks every cube for a redraw in them.
void ApplyCubeColors(RuntimeData& rt, ecs::World* world);

}  // namespace Oxbrine
