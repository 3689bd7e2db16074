#include "game/flow/power_up_button.hpp"

#include "engine/registry/registry.hpp"
#include "engine/scene/content.hpp"
#include "engine/scene/game_object.hpp"
#include "engine/tween/tween.hpp"
#include "game/core/static_data.hpp"

namespace Oxbrine {

void PowerUpButton::Set(const std::string& newAmount) {
    engine::TextLabel* label = Amount.get();
    // A change still waiting to show is what the label is about to say: stock 1, 0, 1 in quick
    // succession must end on 1, not on the empty-stock picture.
    if (!label || (_pendingText ? *_pendingText : label->text) == newAmount) return;
    _pendingText = newAmount;
    const int change = ++_change;
    label->transform().localScale = glm::vec3(1.0f);
    // The step holds the pad's handle and the change, small enough to be kept without an allocation;
    // the text waits in _pendingText.
    engine::tweens().delayedCall(label->gameObject().handle(), PunchScaleTime * 0.5f,
                                 [pad = gameObject().handle(), change] {
                                     engine::GameObject* o = pad.get();
                                     PowerUpButton* button = o ? o->get<PowerUpButton>() : nullptr;
                                     if (!button || button->_change != change || !button->_pendingText)
                                         return;  // a later change supersedes this one
                                     if (auto* l = button->Amount.get()) l->text = *button->_pendingText;
                                     button->_pendingText.reset();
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
