// The skin screen: one tile per skin, picking a received skin, and winning a locked one through a
// rewarded video. Choosing reloads the game in that skin's scene.
#pragma once
#include <vector>

#include "engine/routine/routine.hpp"
#include "engine/ui/ui.hpp"
#include "game/core/static_data.hpp"
#include "game/ui/screen.hpp"
#include "game/ui/skin_button.hpp"

namespace Oxbrine {

class SkinScreen : public Screen {
public:
    engine::Ref<engine::ui::Button> BackButton;
    engine::Ref<engine::ui::Button> UnlockButton;
    engine::Ref<engine::ui::Text> Amount;
    engine::Ref<engine::ui::Text> Price;
    engine::Ref<engine::ui::RectTransform> Root;
    Template ButtonTemplate = nullptr;

    void Show(bool state) override;
    bool Back() override;
    void OnBackClick();
    void OnUnlockButtonClick();
    void OnSkinClicked(SkinButton& button);
    // Makes the tiles when there are none yet, and the room of the preview's mesh list: at the scene
    // load, so opening the screen makes nothing.
    void CheckButtons();
    void UpdateSelected();
    void UpdateMoney();
    void UpdateButtonStates();
    void UpdateUnlockButtonState();
    // Punches the tiles in turn up to a drawn locked skin, then grants, selects and loads it.
    engine::Routine GrantSkin();
    // The indices of the given tiles that are not received, in order; whether there is any.
    static bool GetFree(const std::vector<SkinButton*>& tiles, const std::vector<int>& received,
                        std::vector<int>& candidates);

    // The tiles in skin order (empty until the scene's game starts or the screen first opens).
    const std::vector<engine::Ref<SkinButton>>& Buttons() const { return _buttons; }

    void awake() override;
    void onDestroy() override;
    void load(const nlohmann::json& j, engine::LoadContext& ctx) override;

private:
    // Places the visible tiles in a grid under Root, in skin order.
    void LayOut();

    std::vector<engine::Ref<SkinButton>> _buttons;
    std::vector<engine::MeshRenderer*> _previewMeshes;  // kept between openings for its room
    int _backListener = 0;
    int _unlockListener = 0;
};

}  // namespace Oxbrine
