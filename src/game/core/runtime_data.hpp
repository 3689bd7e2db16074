// Per-scene working data: current skin and level, the launch cube, colour and size tables by number,
// the state, the aiming line, the pitch step and the ramp. Created anew with every game scene.
#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <unordered_map>

#include "engine/render/render.hpp"
#include "engine/scene/handle.hpp"
#include "game/core/enums.hpp"
#include "game/core/static_data.hpp"

namespace Oxbrine {

class CubeView;
class DirectionLine;
class RampView;

class RuntimeData {
public:
    const SkinInfo* CurrentSkin = nullptr;
    Oxbrine::UnlockInfo UnlockInfo;
    engine::Ref<CubeView> CurrentCube;
    std::unordered_map<int32_t, engine::PropertyBlock> Colors;
    std::unordered_map<int32_t, glm::vec4> JustColors;
    std::unordered_map<int32_t, float> Sizes;
    float BiggestSize = 0.0f;
    Oxbrine::State State = Oxbrine::State::None;
    engine::Ref<Oxbrine::DirectionLine> DirectionLine;
    int32_t CurrentLevel = 0;
    int32_t CurrentPitch = 0;
    float LastMergeTime = 0.0f;
    // Merges whose feedback followed the one before within MergeChainWindow seconds, and when the
    // last one came (game time).
    int32_t MergeChain = 0;
    double LastMergeFeedback = -1e9;
    static constexpr double MergeChainWindow = 1.2;
    bool NeedNewTouch = false;
    bool SafeColors = false;  // the colour-blind safe palette is in the colour tables
    engine::Ref<RampView> Ramp;
    engine::ObjectHandle Preview;

    // The block for a number; made from GetColor and kept for the scene when the skin lacks one.
    const engine::PropertyBlock& GetPropertyBlock(int32_t cubeNumber);
    // The skin's colour; a random colour (HSV uniform, alpha 1) drawn once and kept for numbers beyond it.
    glm::vec4 GetColor(int32_t cubeNumber);
    // The uniform scale for a number (BiggestSize beyond the table, not stored).
    glm::vec3 GetSize(int32_t cubeNumber) const;
};

}  // namespace Oxbrine
