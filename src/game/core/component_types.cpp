/*
 * Ties the game's component classes to the names content uses for them, through the same
 * ComponentTypes table that receives the engine's UI types.
 */
#include "engine/scene/content.hpp"
#include "game/aiming/direction_line.hpp"
#include "game/core/game.hpp"
#include "game/core/scene_data.hpp"
#include "game/cubes/cube_view.hpp"
#include "game/cubes/spawn_zone.hpp"
#include "game/flow/lose_collider.hpp"
#include "game/flow/power_up_button.hpp"
#include "game/merging/merge_effect.hpp"
#include "game/monetization/ad_overlay_view.hpp"
#include "game/monetization/iron_source_wrapper.hpp"
#include "game/ui/goal_view.hpp"
#include "game/ui/pause_screen.hpp"
#include "game/ui/screens.hpp"
#include "game/ui/settings_screen.hpp"
#include "services/analytics_service.hpp"

namespace Oxbrine {

// A new component class needs a line here before content can name it. Class and string are
// independent: renaming the class alone leaves content valid, while changing the string breaks
// content that still holds the old name.
void RegisterGameComponents() {
    using engine::ComponentTypes;
    // Boot and Game drive the rest: Boot prepares the static data and loads a level, Game builds
    // and runs the cube world.
    ComponentTypes::add<Boot>("Boot");
    ComponentTypes::add<Game>("Game");
    ComponentTypes::add<SceneData>("SceneData");
    ComponentTypes::add<CubeView>("CubeView");
    ComponentTypes::add<SpawnZone>("SpawnZone");
    ComponentTypes::add<DirectionLine>("DirectionLine");
    ComponentTypes::add<MergeEffect>("MergeEffect");
    ComponentTypes::add<GoalView>("GoalView");
    ComponentTypes::add<LoseCollider>("LoseCollider");
    ComponentTypes::add<BombButtonView>("BombButtonView");
    ComponentTypes::add<RampButtonView>("RampButtonView");
    ComponentTypes::add<RampView>("RampView");
    ComponentTypes::add<UI>("UI");
    ComponentTypes::add<StartScreen>("StartScreen");
    ComponentTypes::add<GameScreen>("GameScreen");
    ComponentTypes::add<LoseScreen>("LoseScreen");
    ComponentTypes::add<UnlockScreen>("UnlockScreen");
    ComponentTypes::add<SkinScreen>("SkinScreen");
    ComponentTypes::add<SwitchToggle>("SwitchToggle");
    ComponentTypes::add<SkinButton>("SkinButton");
    ComponentTypes::add<SettingsScreen>("SettingsScreen");
    ComponentTypes::add<SettingsButton>("SettingsButton");
    ComponentTypes::add<PauseScreen>("PauseScreen");
    // The namespace is not part of the content name here or for AnalyticsService, so a class with
    // the same short name elsewhere would need a different string.
    ComponentTypes::add<Wrappers::IronSourceWrapper>("IronSourceWrapper");
    ComponentTypes::add<AdOverlayView>("AdOverlayView");
    ComponentTypes::add<services::AnalyticsService>("AnalyticsService");
}

}  // namespace Oxbrine
