#include "game/ui/update_goal_system.hpp"

#include <algorithm>

#include "game/core/runtime_data.hpp"
#include "game/core/static_data.hpp"
#include "game/persistence/progress.hpp"
#include "game/ui/goal_view.hpp"
#include "game/ui/screens.hpp"

namespace Oxbrine {

void UpdateGoalSystem::Inject(ecs::Injector& in) {
    _world = &in.world();
    _updated = &_world->filter<Cube, Updated>();
    _field = &_world->filter<Cube, OnField>();
    _ui = in.get<UI>();
    _runtimeData = in.get<RuntimeData>();
    _staticData = in.get<StaticData>();
    if (_ui) _view = _ui->gameObject().getInChildren<GoalView>();
}

void UpdateGoalSystem::Run() {
    RuntimeData& rt = *_runtimeData;
    if (!_view || (rt.State != State::Playing && rt.State != State::Win)) return;
    // Kept in step with the progress store by the level set-up and the win, without a store read a frame.
    const int32_t level = rt.CurrentLevel;
    const int32_t target = rt.UnlockInfo.Number;
    int32_t biggest = _view->Biggest();
    // The field is scanned only when a cube changed its number (or arrived from a saved field).
    if (!_updated->empty() || !_view->Shows(level, biggest, target)) {
        biggest = 0;
        for (ecs::Entity e : *_field) biggest = std::max(biggest, _world->at<Cube>(e).Number);
    }
    if (_view->Shows(level, biggest, target)) return;
    const glm::vec4 none(1.0f, 1.0f, 1.0f, 0.35f);
    if (_view->Set(level, biggest, biggest > 0 ? rt.GetColor(biggest) : none, target, rt.GetColor(target)))
        PlayWinSound();
}

// The merge sound at the top of its pitch sequence: the highest note the game plays.
void UpdateGoalSystem::PlayWinSound() {
    if (!Progress::MusicOn() || !_ui) return;
    auto* source = _ui->AudioSource.get();
    if (!source || _staticData->Pitches.empty()) return;
    source->pitch = _staticData->Pitches.back() * 1.25f;
    source->playOneShot(_staticData->MergeSound);
}

}  // namespace Oxbrine
