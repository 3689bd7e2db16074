#include "game/flow/change_state_system.hpp"

#include <algorithm>
#include <string>

#include "engine/log/log.hpp"
#include "game/core/helper.hpp"
#include "game/core/runtime_data.hpp"
#include "game/core/static_data.hpp"
#include "game/monetization/analytics_wrapper.hpp"
#include "game/persistence/progress.hpp"
#include "game/ui/screens.hpp"

namespace Oxbrine {

using Wrappers::AnalyticsWrapper;

void ChangeStateSystem::Inject(ecs::Injector& in) {
    _world = &in.world();
    _requests = &_world->filter<ChangeStateEvent>();
    _cubes = &_world->filter<Cube>();
    _runtimeData = in.get<RuntimeData>();
    _ui = in.get<UI>();
    _staticData = in.get<StaticData>();
}

void ChangeStateSystem::Run() {
    for (ecs::Entity e : *_requests) {
        const State next = _world->get<ChangeStateEvent>(e).NewState;
        // A lost run has no way back: only the lose screen's restart (a new scene) leaves Lose. A win
        // applied just before the loss, or an unlock screen closing, still asks for Playing.
        if (_runtimeData->State == State::Lose && next != State::Lose) {
            _world->del<ChangeStateEvent>(e);
            if (next >= State::None && next <= State::Win)
                engine::log::info("state request {} absorbed in Lose", ToString(next));
            else
                engine::log::info("state request {} absorbed in Lose", int32_t(next));
            continue;
        }
        // A request for the state already entered (the lose line reports every contact, the win check
        // every matching cube) would repeat its entry effects: a second level-up, or a lose screen
        // showing only the remaining cubes. It is logged and absorbed.
        const bool repeat = next == _runtimeData->State && (next == State::Lose || next == State::Win);
        _runtimeData->State = next;
        // Deleted before the effects run, so a rejected request cannot come back every frame.
        _world->del<ChangeStateEvent>(e);
        if (next >= State::None && next <= State::Win)
            engine::log::info("new state: {}", ToString(next));
        else
            engine::log::info("new state: {}", int32_t(next));
        if (!repeat) Enter(next);
    }
}

void ChangeStateSystem::Enter(State state) {
    RuntimeData& rt = *_runtimeData;
    switch (state) {
        case State::None:
            break;
        case State::Before:
            if (auto* s = _ui->StartScreen.get()) s->Show(true);
            break;
        case State::Playing: {
            const int unlocks = int(_staticData->Unlocks.size());
            rt.UnlockInfo = _staticData->Unlocks[size_t(std::clamp(rt.CurrentLevel, 0, unlocks - 1))];
            AnalyticsWrapper::LogLevelStart(Progress::CurrentLevel());
            if (auto* s = _ui->StartScreen.get()) s->Show(false);
            if (auto* s = _ui->GameScreen.get()) s->Show(true);
            break;
        }
        case State::Lose: {
            AnalyticsWrapper::LogLevelFail(Progress::CurrentLevel());
            int32_t sum = 0;
            for (ecs::Entity e : *_cubes) {
                sum = Helper::AddSaturated(sum, _world->get<Cube>(e).Number);
                _world->get<Destroy>(e);
            }
            Progress::SetCurrentScore(Helper::AddSaturated(Progress::CurrentScore(), sum));
            if (auto* s = _ui->GameScreen.get()) s->Show(false);
            if (auto* lose = _ui->LoseScreen.get()) {
                lose->Show(true);
                if (auto* t = lose->CurrentScore.get()) t->text = std::to_string(Progress::CurrentScore());
                if (auto* t = lose->HighScore.get()) t->text = std::to_string(Progress::MaxScore());
            }
            Progress::SetCurrentScore(0);
            Progress::ClearState();
            break;
        }
        case State::Win:
            AnalyticsWrapper::LogLevelWin(Progress::CurrentLevel());
            Progress::SetCurrentLevel(Progress::CurrentLevel() + 1);
            if (auto* s = _ui->GameScreen.get()) s->Show(false);
            rt.CurrentLevel += 1;
            if (rt.UnlockInfo.ShowScreen) {
                if (auto* s = _ui->UnlockScreen.get()) s->Show(rt.UnlockInfo);
            } else {
                Helper::ChangeState(*_world, State::Playing);
            }
            break;
        default:
            throw std::out_of_range("ChangeStateSystem: State value " + std::to_string(int32_t(state)) +
                                    " is not a member");
    }
}

}  // namespace Oxbrine
