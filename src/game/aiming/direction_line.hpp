// The aiming line: shows the aim and its strength in front of the launch cube.
#pragma once
#include "engine/render/render.hpp"
#include "engine/scene/component.hpp"

namespace Oxbrine {

class DirectionLine : public engine::Component {
public:
    engine::Ref<engine::LineRenderer> Line;
    void load(const nlohmann::json& j, engine::LoadContext& ctx) override;
};

}  // namespace Oxbrine
