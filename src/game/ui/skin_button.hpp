// One tile of the skin screen: the skin's icon, its locked or received look and the selection mark.
#pragma once
#include <functional>
#include <vector>

#include "engine/scene/component.hpp"
#include "engine/scene/handle.hpp"
#include "engine/tween/tween.hpp"
#include "engine/ui/ui.hpp"
#include "game/core/enums.hpp"
#include "game/core/static_data.hpp"

namespace Oxbrine {

struct TweenParameters {
    float Value = 0.1f;
    float Duration = 0.2f;
    engine::Ease Curve = engine::Ease::Linear;
    float Delay = 0.0f;
};

class SkinButton : public engine::Component {
public:
    engine::Ref<engine::ui::Button> Button;
    int Index = 0;
    std::vector<engine::Ref<engine::ui::Image>> Icon;
    engine::ObjectHandle Selected;
    engine::ObjectHandle UnlockedRoot;
    engine::ObjectHandle LockedRoot;
    ButtonState State = ButtonState::None;
    std::function<void(SkinButton&)> Clicked;
    TweenParameters PunchParameters;
    const SkinInfo* Skin = nullptr;

    bool IsSelected() const;
    void OnClick();
    void SetState(ButtonState state);
    void SetSelected(bool state);
    // Starts the tile's punch and returns how long it lasts.
    float DoPunch();

    void awake() override;
    void onDestroy() override;
    void load(const nlohmann::json& j, engine::LoadContext& ctx) override;

private:
    int _listener = 0;
};

}  // namespace Oxbrine
