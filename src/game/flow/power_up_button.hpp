// The bomb and ramp buttons: scene objects (not UI) with a stock label that changes with a punch.
#pragma once
#include <glm/glm.hpp>
#include <optional>
#include <string>

#include "engine/render/render.hpp"
#include "engine/scene/component.hpp"

namespace Oxbrine {

class PowerUpButton : public engine::Component {
public:
    engine::Ref<engine::TextLabel> Amount;
    glm::vec3 PunchScale{0.3f, 0.3f, 0.3f};
    float PunchScaleTime = 0.5f;

    // Shows a new stock text: it appears after half the punch time, and the label punches after the
    // fade time. The same text as shown now (or about to be shown) changes nothing.
    void Set(const std::string& newAmount);
    void load(const nlohmann::json& j, engine::LoadContext& ctx) override;

private:
    std::optional<std::string> _pendingText;  // set by Set, until its delayed text change runs
    int _change = 0;                          // the latest Set; older delayed changes do nothing
};

class BombButtonView : public PowerUpButton {};
class RampButtonView : public PowerUpButton {};

// Marks the ramp object placed by the ramp power-up.
class RampView : public engine::Component {};

}  // namespace Oxbrine
