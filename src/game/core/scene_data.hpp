// References into the game scene: the launch point, camera, camera-shake source and power-up buttons.
#pragma once
#include "engine/render/render.hpp"
#include "engine/scene/component.hpp"

namespace Oxbrine {

class SpawnZone;
class BombButtonView;
class RampButtonView;

class SceneData : public engine::Component {
public:
    engine::Ref<Oxbrine::SpawnZone> SpawnZone;
    engine::Ref<engine::Camera> Camera;
    engine::Ref<engine::ImpulseSource> ImpulseSource;
    engine::Ref<BombButtonView> BombButton;
    engine::Ref<RampButtonView> RampButton;
    void load(const nlohmann::json& j, engine::LoadContext& ctx) override;
};

}  // namespace Oxbrine
