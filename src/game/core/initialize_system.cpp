#include "game/core/initialize_system.hpp"

#include <algorithm>
#include <string>

#include "engine/log/log.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/scene/game_object.hpp"
#include "game/aiming/direction_line.hpp"
#include "game/core/components.hpp"
#include "game/core/helper.hpp"
#include "game/core/runtime_data.hpp"
#include "game/core/scene_data.hpp"
#include "game/core/static_data.hpp"
#include "game/cubes/cube_pool.hpp"
#include "game/flow/power_up_button.hpp"
#include "game/merging/merge_effect.hpp"
#include "game/monetization/iron_source_wrapper.hpp"
#include "game/persistence/field_state_json.hpp"
#include "game/persistence/progress.hpp"
#include "game/ui/accessibility.hpp"
#include "game/ui/screens.hpp"
#include "game/ui/skin_screen.hpp"

namespace Oxbrine {

void InitializeSystem::Inject(ecs::Injector& in) {
    _world = &in.world();
    _runtimeData = in.get<RuntimeData>();
    _staticData = in.get<StaticData>();
    _ui = in.get<UI>();
    _ironSource = in.get<Wrappers::IronSourceWrapper>();
    _sceneData = in.get<SceneData>();
}

void InitializeSystem::Init() {
    RuntimeData& rt = *_runtimeData;
    const StaticData& data = *_staticData;

    // The first skin is always owned.
    Progress::Skins().Restore();
    Progress::Skins().Add(0);
    // Overlapping cubes part gently instead of flying apart.
    engine::physics().setMaxDepenetrationSpeed(1.0f);
    // Level and skin from progress.
    rt.CurrentLevel = Progress::CurrentLevel();
    const int skins = int(data.Skins.size());
    rt.CurrentSkin = &data.Skins[size_t(((Progress::CurrentSkin() % skins) + skins) % skins)];
    // The preview waits hidden until the skin screen shows it.
    if (data.Preview) {
        engine::GameObject& preview = data.Preview->instantiate();
        preview.setActive(false);
        rt.Preview = preview.handle();
    }
    if (_ui) _ui->CloseAll();
    // The aiming line, hidden until a drag.
    if (data.DirectionLine) {
        engine::GameObject& line = data.DirectionLine->instantiate();
        rt.DirectionLine = line.getInChildren<DirectionLine>();
        line.setActive(false);
    }
    // Score and bomb stock labels.
    if (_ui)
        if (auto* screen = _ui->GameScreen.get())
            if (auto* label = screen->CurrentScore.get())
                label->text = std::to_string(Progress::CurrentScore());
    if (_sceneData)
        if (auto* bomb = _sceneData->BombButton.get())
            if (auto* label = bomb->Amount.get()) label->text = std::to_string(Progress::BombAmount());
    Helper::ChangeState(*_world, State::Before);
    // The colour tables (the skin's, or the colour-blind safe ones) and the skin's size table.
    ApplyCubeColors(rt, nullptr);
    const SkinInfo& skin = *rt.CurrentSkin;
    for (size_t i = 0; i < skin.Sizes.size(); ++i) {
        const int32_t key = int32_t(1) << (i + 1);
        rt.Sizes[key] = skin.Sizes[i];
        rt.BiggestSize = skin.Sizes[i];
    }
    // The saved field, or a new game.
    FieldState field = Progress::GetFieldState();
    // Only what the game could have saved comes back; anything else would overflow or stall the field.
    if (const std::string dropped = LimitFieldState(field, data.MaxNumber, size_t(data.MaxFieldCubes));
        !dropped.empty())
        engine::log::error("saved field: {}", dropped);
    if (!field.Cubes.empty()) {
        for (const CubeDesc& cube : field.Cubes)
            _world->get<SpawnCubeCubeDesc>(_world->create()).CubeDesc = cube;
        SpawnCube& launch = _world->get<SpawnCube>(_world->create());
        launch.Number = field.CurrentCube.Number;
        launch.CubeType = field.CurrentCube.Type;
    } else {
        _world->get<SpawnCube>(_world->create());
        if (!skin.Patterns.empty()) Helper::Random(skin.Patterns)->instantiate();
    }
    // Made now, at the scene load, so that play makes none: the merge labels of a quick chain, the skin
    // tiles, and every cube the field can hold (and the launch cube). Cubes made ahead stay out of the
    // physics world until they come into play, so a seeded game plays as it did when they were made then.
    if (data.MergeEffect) MergeEffect::Fill(*data.MergeEffect, MergeEffect::Pooled);
    if (_ui)
        if (auto* skins = _ui->SkinScreen.get()) skins->CheckButtons();
    // Room in the entity pools for a full field and the requests and events around it.
    _world->reserve(size_t(data.MaxFieldCubes) * 2 + 64);
    // Last, so that whatever else the load makes is made as it was without them.
    if (skin.Cube) CubePool::Fill(*skin.Cube, data.MaxFieldCubes + 1);
    if (skin.Bomb) CubePool::Fill(*skin.Bomb, 2);
    // The reward of this level.
    const int unlocks = int(data.Unlocks.size());
    rt.UnlockInfo = data.Unlocks[size_t(std::clamp(rt.CurrentLevel, 0, unlocks - 1))];
    // Ads for the level: an interstitial loading, the banner up.
    if (_ironSource) {
        _ironSource->RequestInterstitial();
        _ironSource->ShowBanner();
    }
    _world->get<UpdateUIEvent>(_world->create());
}

}  // namespace Oxbrine
