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
    // Optional "x{0}" callout of a chain, and how far each step of a chain lifts the labels, so the
    // popups of one chain stack instead of covering each other.
    engine::Ref<engine::TextLabel> ChainLabel;
    float StackStep = 0.9f;
    int StackDepth = 4;  // after this many steps the stack starts again at the bottom

    // "+{0}" with the number in its colour, and particles tinted by the colour (single and two-colour
    // modes); bigger numbers burst with more, faster and larger particles.
    void SetNumber(int number, const glm::vec4& color);
    // The merge's place in a chain (1 for a merge on its own): lifts the labels and shows "x{0}" from 2.
    void SetChain(int chain);

    void start() override;
    void update() override;
    void load(const nlohmann::json& j, engine::LoadContext& ctx) override;

private:
    void FaceTarget();

    double _born = 0.0;
    glm::vec4 baseColor_{1.0f};
    float _chainAlpha = 1.0f;
};

}  // namespace Oxbrine
