/*
 * Turns each waiting merge request into player feedback: a floating label, score, vibration, sound
 * and camera shake. Every frame first lets the sound pitch sink, then walks the requests, which
 * share the chain counter and pitch step kept in the runtime data. Scene, screen and audio objects
 * are tested for null, so their part is skipped when absent; the runtime and static data must be
 * injected before Run.
 */
#include "game/merging/spawn_particle_effect_on_merge_system.hpp"

#include <algorithm>
#include <string>

#include "engine/time/clock.hpp"
#include "game/core/helper.hpp"
#include "game/core/runtime_data.hpp"
#include "game/core/scene_data.hpp"
#include "game/core/static_data.hpp"
#include "game/feedback/haptic.hpp"
#include "game/merging/merge_effect.hpp"
#include "game/persistence/progress.hpp"
#include "game/ui/screens.hpp"

namespace Oxbrine {

void SpawnParticleEffectOnMergeSystem::Inject(ecs::Injector& in) {
    _world = &in.world();
    _requests = &_world->filter<SpawnMergeEffect>();
    _staticData = in.get<StaticData>();
    _sceneData = in.get<SceneData>();
    _runtimeData = in.get<RuntimeData>();
    _ui = in.get<UI>();
}

void SpawnParticleEffectOnMergeSystem::Run() {
    // Comes before the early return because the pitch must also sink in frames without a merge.
    DecayPitch();
    if (_requests->empty()) return;

    RuntimeData& rt = *_runtimeData;
    const StaticData& data = *_staticData;
    engine::Camera* camera = _sceneData ? _sceneData->Camera.get() : nullptr;
    for (ecs::Entity e : *_requests) {
        const SpawnMergeEffect request = _world->get<SpawnMergeEffect>(e);
        const double now = engine::time::now();
        // With a window of 1 second, merges at 10.0, 10.8 and 12.5 count 1, 2, 1.
        rt.MergeChain = now - rt.LastMergeFeedback <= RuntimeData::MergeChainWindow ? rt.MergeChain + 1 : 1;
        rt.LastMergeFeedback = now;

        if (data.MergeEffect) {
            if (MergeEffect* effect = MergeEffect::Spawn(*data.MergeEffect, request.position)) {
                if (camera) effect->TargetTransform = camera->gameObject().handle();
                effect->SetNumber(request.Number, rt.GetColor(request.Number));
                effect->SetChain(rt.MergeChain);
            }
        }

        // Merges outside Playing keep their effects but add no score.
        if (rt.State == State::Playing) {
            const int score = Helper::AddSaturated(Progress::KnownCurrentScore(), request.Number);
            Progress::SetCurrentScore(score);
            if (GameScreen* screen = _ui ? _ui->GameScreen.get() : nullptr)
                if (engine::ui::Text* label = screen->CurrentScore.get()) label->text = std::to_string(score);
        }

        Haptic::Soft();

        // With music off the pitch step does not climb either, since it is raised along with the
        // sound.
        if (Progress::KnownMusicOn()) PlayMergeSound();

        if (engine::ImpulseSource* shake = _sceneData ? _sceneData->ImpulseSource.get() : nullptr)
            shake->generateImpulse();
    }
}

// LastMergeTime is a countdown, not a timestamp: at 0.5 seconds per step, a pitch step of 3 takes
// about 1.5 seconds to reach 0.
void SpawnParticleEffectOnMergeSystem::DecayPitch() {
    RuntimeData& rt = *_runtimeData;
    if (rt.CurrentPitch <= 0) return;
    rt.LastMergeTime -= engine::time::delta();
    if (rt.LastMergeTime <= 0.0f) {
        rt.LastMergeTime = _staticData->PitchDecreaseTime;
        --rt.CurrentPitch;
    }
}

void SpawnParticleEffectOnMergeSystem::PlayMergeSound() {
    RuntimeData& rt = *_runtimeData;
    const StaticData& data = *_staticData;
    engine::AudioSource* source = _ui ? _ui->AudioSource.get() : nullptr;
    if (!data.Pitches.empty()) {
        const int last = int(data.Pitches.size()) - 1;
        // With four pitches, step 6 plays index 3.
        const float pitch = data.Pitches[size_t(std::clamp(rt.CurrentPitch, 0, last))];
        if (source) source->pitch = pitch;
    }
    rt.LastMergeTime = data.PitchDecreaseTime;
    ++rt.CurrentPitch;
    if (source) source->playOneShot(data.MergeSound);
}

}  // namespace Oxbrine
