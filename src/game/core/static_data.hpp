// The designer's configuration: StaticData with its skins and per-level unlock records, read from
// assets/config at start-up. Read-only at run time.
#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/audio.hpp"
#include "engine/scene/content.hpp"
#include "game/core/enums.hpp"

namespace Oxbrine {

using Template = const engine::Prefab*;
using Sprite = std::string;  // a procedural picture's name; empty for none

struct SkinInfo {
    std::string Name;
    std::string Scene;
    bool ReleaseOnly = false;
    Template Cube = nullptr;
    Template Bomb = nullptr;
    std::vector<glm::vec4> Colors;   // entry i is the colour of 2^(i+1)
    std::vector<float> Sizes;        // entry i is the scale of 2^(i+1)
    std::vector<Template> Patterns;  // start layouts
    Sprite Icon;
    std::vector<Sprite> UnlockSkinIcons;
};

struct UnlockInfo {
    std::vector<int32_t> PossibleNumbers;
    int32_t Number = 0;  // the level's target
    int32_t IconNumber = 0;
    Oxbrine::RewardInfo RewardInfo;
    Oxbrine::RewardInfo RvRewardInfo;
    bool ShowScreen = false;
};

struct RewardTypeSprite {
    RewardType Type = RewardType::None;
    Sprite Icon;
};

class StaticData {
public:
    Template GameAnalytics = nullptr;
    // The attribution service's API key: 32 upper-case letters and digits (checked by the service).
    std::string AttributionApiKey;
    Template IronSourceWrapper = nullptr;
    Template UI = nullptr;
    int32_t InterstitialNumber = 128;
    // The largest cube number: equal cubes at it no longer merge, and saved or configured numbers
    // above it are refused. A power of two of at most 2^30, so doubling and scores stay in 32 bits.
    int32_t MaxNumber = 1 << 20;
    // The most cubes a saved field may bring back: about one layer of the smallest cubes.
    int32_t MaxFieldCubes = 200;
    std::vector<SkinInfo> Skins;
    float LaunchPower = 10.0f;
    float UpPower = 5.0f;
    Template DirectionLine = nullptr;
    Template MergeEffect = nullptr;
    float TrailAlpha = 0.0f;
    float MergeAnimationSpeed = 30.0f;
    float MergeRotationSpeed = 10.0f;
    float AnalyzeRadius = 5.0f;
    engine::AudioClip MergeSound;
    std::vector<UnlockInfo> Unlocks;
    std::vector<RewardTypeSprite> RewardTypeSprites;
    std::vector<float> Pitches;
    float PitchDecreaseTime = 0.5f;
    float ExplosionRadius = 0.0f;
    Template ExplosionEffect = nullptr;
    int32_t ForBomb = 100;
    int32_t ReviewPromptNumber = 256;
    float FadeTime = 0.5f;
    Template Ramp = nullptr;
    glm::vec3 OffsetForRamp{0.0f, 0.0f, 0.5f};
    Template RampDestroyEffect = nullptr;
    int32_t UnlockPrice = 1000;
    Template Preview = nullptr;
    int CubeLayer = 0;
    int NormalLayer = 0;
    float SlingshotMaxDistance = 1.0f;
    float MinPowerPercent = 0.01f;
    glm::vec4 StartColorMin{0.0f};
    glm::vec4 StartColorMax{0.0f};
    glm::vec4 EndColorMin{0.0f};
    glm::vec4 EndColorMax{0.0f};
    float DirectionMaxLength = 10.0f;
    uint32_t WallMask = 0;

    // Pairs of layers that pass through each other; applied to each game scene's physics world.
    std::vector<std::pair<int, int>> IgnoredLayerCollisions;

    // The asset file (relative to the assets root), its skins and levels; cached per file. A malformed
    // file raises engine::ContentError naming the file and the field.
    static StaticData& Load(engine::Assets& assets, const std::string& file);
};

inline constexpr int32_t kLargestMaxNumber = 1 << 30;
inline constexpr int32_t kLargestMaxFieldCubes = 10000;

// A power of two from 2 to maxNumber.
bool IsCubeNumber(int32_t number, int32_t maxNumber);
// The configured largest number; the default one without a configuration.
inline int32_t MaxNumber(const StaticData* data) {
    return data ? data->MaxNumber : StaticData{}.MaxNumber;
}

// The icon of the first RewardTypeSprites entry of that type (from the registry); empty when none.
struct StaticDataHelper {
    static Sprite ToSprite(RewardType type);
};

}  // namespace Oxbrine
