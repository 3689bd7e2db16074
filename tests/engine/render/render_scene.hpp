// Shared set-up of the render tests: a headless engine and small scene builders.
#pragma once
#include <glm/gtc/quaternion.hpp>
#include <memory>

#include "engine/core/engine.hpp"
#include "engine/render/render.hpp"
#include "engine/scene/game_object.hpp"

namespace rendertest {

inline std::unique_ptr<engine::Engine> headlessEngine(float dt = 1.0f / 60.0f) {
    return std::make_unique<engine::Engine>(engine::EngineConfig{OXBRINE_TEST_ASSETS_DIR, 7},
                                            std::make_unique<engine::HeadlessBackend>(dt));
}

// A camera at `position` looking at `target`.
inline engine::Camera& camera(engine::Engine& e, glm::vec3 position, glm::vec3 target) {
    engine::GameObject& go = e.objects().create("Camera");
    go.transform().localPosition = position;
    go.transform().setForward(position - target);  // the camera looks along its -z
    return go.add<engine::Camera>();
}

inline void frames(engine::Engine& e, int n) {
    for (int i = 0; i < n; ++i) e.runFrame();
}

}  // namespace rendertest
