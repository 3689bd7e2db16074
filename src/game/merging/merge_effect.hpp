// The floating "+N" label with its particle burst, where a merge completes or a cube is removed.
#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

#include "engine/render/render.hpp"
#include "engine/scene/component.hpp"

namespace engine {
class Prefab;
}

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

    // A finished effect of the template, made ready again at the position, or a new one when none is
    // free: merges come often, and an object tree per merge would allocate every time.
    static MergeEffect* Spawn(const engine::Prefab& prefab, const glm::vec3& position);
    // Makes finished effects of the template until `count` of them wait (at a scene load), so that
    // merges within that many of each other's lifetime make none.
    static void Fill(const engine::Prefab& prefab, int count);
    // Labels alive at once that play makes none for, made at the scene load: a label lives 1.2 seconds,
    // and quick chains on a crowded field reach 9 at once in 1 000 autoplayed shots of seeds 1, 3 and 11.
    static constexpr int Pooled = 16;
    bool Retired() const { return _retired; }

    void awake() override;
    void start() override;
    void update() override;
    void load(const nlohmann::json& j, engine::LoadContext& ctx) override;

private:
    void FaceTarget();
    // Hides the effect at the end of its life and keeps it for the next Spawn.
    void Retire();
    // Back to the template's values, which SetNumber, SetChain and the rise have changed.
    void Restore();

    struct LabelState {
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec4 color{1.0f};
        std::string text;
    };
    struct BurstState {
        engine::ParticleSystem::Main main;
        int burstCount = 0;
        bool playOnStart = true;
    };
    LabelState _label, _chainLabel;
    std::vector<BurstState> _bursts;
    bool _retired = false;

    double _born = 0.0;
    glm::vec4 baseColor_{1.0f};
    float _chainAlpha = 1.0f;
};

}  // namespace Oxbrine
