// The floating "+N" label with its particle burst, where a merge completes or a cube is removed.
#pragma once
#include <glm/glm.hpp>
#include <vector>

#include "engine/render/render.hpp"
#include "engine/scene/component.hpp"

namespace Oxbrine {

class MergeEffect : public engine::Component {
public:
    engine::ObjectHandle TargetTransform;  // whose rotation the label copies (the camera)
    engine::Ref<engine::TextLabel> Label;
    float LifeTime = 2.0f;
    std::vector<engine::Ref<engine::ParticleSystem>> ParticleSystems;
    float RiseSpeed = 1.2f;  // the label drifts up while it fades

    // "+{0}" with the number, and particles tinted by the colour (single and two-colour modes).
    void SetNumber(int number, const glm::vec4& color);

    void start() override;
    void update() override;
    void load(const nlohmann::json& j, engine::LoadContext& ctx) override;

private:
    void FaceTarget();

    double _born = 0.0;
    glm::vec4 baseColor_{1.0f};
};

}  // namespace Oxbrine
