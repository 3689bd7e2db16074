/*
 * Answers ramp requests from the stock kept in Progress, then poses the placed ramp again on every
 * run. Pending requests count as one press, because the code only asks whether there are some and
 * then clears them together. RuntimeData holds the ramp, which limits the game to one at a time
 * and gives the follow step its target.
 */
#include "game/flow/ramp_power_up_system.hpp"

#include "engine/log/log.hpp"
#include "game/core/helper.hpp"
#include "game/core/runtime_data.hpp"
#include "game/core/scene_data.hpp"
#include "game/core/static_data.hpp"
#include "game/cubes/cube_view.hpp"
#include "game/flow/power_up_button.hpp"
#include "game/monetization/iron_source_wrapper.hpp"
#include "game/persistence/progress.hpp"

namespace Oxbrine {

void RampPowerUpSystem::Inject(ecs::Injector& in) {
    _requests = &in.world().filter<StartRampPowerUpEvent>();
    _runtimeData = in.get<RuntimeData>();
    _staticData = in.get<StaticData>();
    _sceneData = in.get<SceneData>();
    _ironSource = in.get<Wrappers::IronSourceWrapper>();
}

void RampPowerUpSystem::Run() {
    RuntimeData& rt = *_runtimeData;
    const float ahead = _staticData->OffsetForRamp.z;
    if (!_requests->empty()) {
        rt.NeedNewTouch = true;
        CubeView* launch = rt.CurrentCube.get();
        // Without a launch cube, or with a ramp already out, the press costs no stock and opens no
        // video.
        if (launch && !rt.Ramp.alive()) {
            if (Progress::RampAmount() <= 0) {
                if (_ironSource)
                    _ironSource->ShowRewarded("RampButton")
                        .subscribe(
                            [](const bool& rewarded) {
                                // The reward only fills the stock, from 0 to 3 for example;
                                // placing a ramp takes another request.
                                if (rewarded) Progress::SetRampAmount(Progress::RampAmount() + RewardedRamps);
                            },
                            [](const std::string& error) {
                                engine::log::error("RampButton video: {}", error);
                            });
            } else if (_staticData->Ramp) {
                const engine::Transform& t = launch->transform();
                engine::GameObject& ramp =
                    _staticData->Ramp->instantiate(t.position() + t.forward() * ahead, t.rotation());
                rt.Ramp = ramp.getInChildren<RampView>();
                Progress::SetRampAmount(Progress::RampAmount() - 1);
            }
        }
        // Requests that placed nothing go too, or the next run would answer them again.
        Helper::DestroyAll(*_requests);
    }
    // The ramp stays in front of the launch cube while the player aims.
    CubeView* launch = rt.CurrentCube.get();
    // Read after the request block, so a ramp placed in this run is posed as well.
    RampView* ramp = rt.Ramp.get();
    if (launch && ramp) {
        const engine::Transform& t = launch->transform();
        ramp->transform().setPosition(t.position() + t.forward() * ahead);
        ramp->transform().setForward(t.forward());
    }
}

}  // namespace Oxbrine
