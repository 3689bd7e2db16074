// Destroys its object a fixed time after it starts (one-shot effects clean up after themselves).
#pragma once
#include "engine/scene/component.hpp"

namespace engine {

class DestroyAfter : public Component {
public:
    float seconds = 2.0f;
    void start() override;
    void load(const nlohmann::json& j, LoadContext& ctx) override;
};

// Registers the content names of the scene-level components ("DestroyAfter").
void registerSceneComponents();

}  // namespace engine
