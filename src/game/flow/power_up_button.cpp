#include "game/flow/power_up_button.hpp"

#include "engine/registry/registry.hpp"
#include "engine/scene/content.hpp"
#include "engine/scene/game_object.hpp"
#include "engine/tween/tween.hpp"
#include "game/core/static_data.hpp"

namespace Oxbrine {

void PowerUpButton::Set(const std::string& newAmount) {
    engine::TextLabel* label = Amount.get();
    if (!label || label->text == newAmount) return;
    label->transform().localScale = glm::vec3(1.0f);
    engine::Ref<engine::TextLabel> ref(label);
    engine::tweens().delayedCall(label->gameObject().handle(), PunchScaleTime * 0.5f, [ref, newAmount] {
        if (auto* l = ref.get()) l->text = newAmount;
    });
    const StaticData* data = engine::Registry::Get<StaticData>();
    const float delay = data ? data->FadeTime : 0.5f;
    engine::tweens().punchScale(label->transform(), PunchScale, PunchScaleTime, 10, 1.0f, delay);
}

void PowerUpButton::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    ctx.readRef<engine::TextLabel>(j, "Amount", Amount);
    ctx.read(j, "PunchScale", PunchScale);
    ctx.read(j, "PunchScaleTime", PunchScaleTime);
}

}  // namespace Oxbrine
