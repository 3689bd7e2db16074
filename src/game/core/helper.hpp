// Shared operations: start-up of the services, loading the game scene, state requests and small utilities.
#pragma once
#include <algorithm>
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "ecs/ecs.hpp"
#include "engine/random/random.hpp"
#include "engine/scene/game_object.hpp"
#include "game/core/enums.hpp"

namespace Oxbrine {

class UI;

struct Helper {
    // The social SDK, attribution, analytics, the screen registry and the ad service, in this order; each
    // step does nothing when its service exists already.
    static void FullInit();
    // An ad when asked (by the ad policy), the banner hidden, then the current skin's game scene.
    static void LoadLevel(bool showInterstitial);
    static glm::vec4 SetAlpha(glm::vec4 color, float alpha) { return {color.r, color.g, color.b, alpha}; }
    // The object and all its descendants (inactive ones too); nothing when it is on the layer already.
    static void SetLayerRecursively(engine::GameObject& go, int layerNumber);
    template <class T>
    static const T& Random(const std::vector<T>& items) {
        return items[size_t(engine::random().range(0, int(items.size())))];
    }
    // Leaves a ChangeStateEvent request in the world.
    static void ChangeState(ecs::World& world, State state);
    // Whether the pointer is over a UI element of the current event system.
    static bool HasTouch();
    // Scores stop at the largest 32-bit value (and the lowest) instead of wrapping.
    static int32_t AddSaturated(int32_t a, int32_t b) {
        const int64_t sum = int64_t(a) + int64_t(b);
        return int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
    }
    // Destroys every entity of the filter (all present when the loop begins).
    template <class F>
    static void DestroyAll(F& filter) {
        for (ecs::Entity e : filter) e.world()->destroy(e);
    }

    // Starts attribution, with the API key of StaticData, once the remote settings have answered.
    static void InitializeTenjin();
    static void InitializeGameAnalytics();
    static void InitializeIronSource();
    static UI* InitializeUi();

private:
    static std::vector<engine::Transform*>& SharedTransforms();
};

}  // namespace Oxbrine
