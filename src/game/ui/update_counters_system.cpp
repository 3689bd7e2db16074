/*
 * Turns a pending UpdateUIEvent into fresh power-up stock and coin text. Amounts are read straight
 * from Progress, so only the presence of a request matters here.
 */
#include "game/ui/update_counters_system.hpp"

#include <fmt/format.h>

#include "game/core/scene_data.hpp"
#include "game/flow/power_up_button.hpp"
#include "game/persistence/progress.hpp"
#include "game/ui/screens.hpp"

namespace Oxbrine {

void UpdateCountersSystem::Inject(ecs::Injector& in) {
    _requests = &in.world().filter<UpdateUIEvent>();
    _ui = in.get<UI>();
    _sceneData = in.get<SceneData>();
}

// With amount 0 and granted true the button stays visible with the tinted sprite; with 0 and false
// it is hidden; with 3 it is visible and reads "3" either way.
void UpdateCountersSystem::Refresh(PowerUpButton* button, int amount, bool granted) {
    if (!button) return;
    // Hidden until the player has once held one; afterwards an empty stock shows the tinted picture.
    button->gameObject().setActive(amount > 0 || granted);
    button->Set(amount == 0 ? "<sprite=0 tint>" : std::to_string(amount));
}

void UpdateCountersSystem::Run() {
    if (_requests->empty()) return;
    Refresh(_sceneData->BombButton.get(), Progress::BombAmount(), Progress::BombWasGranted());
    Refresh(_sceneData->RampButton.get(), Progress::RampAmount(), Progress::RampWasGranted());
    if (_ui)
        if (auto* skins = _ui->SkinScreen.get())
            if (auto* amount = skins->Amount.get())
                amount->text = fmt::format("<sprite=0>{0}", Progress::Money());
}

}  // namespace Oxbrine
