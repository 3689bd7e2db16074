// Marks the launch point: every launch cube appears at this object's position.
#pragma once
#include "engine/scene/component.hpp"

namespace Oxbrine {

class SpawnZone : public engine::Component {
public:
    float Width = 2.0f;  // an authoring aid only; nothing at run time depends on it
    void load(const nlohmann::json& j, engine::LoadContext& ctx) override;
};

}  // namespace Oxbrine
