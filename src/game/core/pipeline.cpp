/*
 * Fixes the order in which the game's systems run and the points where one-frame components are
 * removed. A component raised above its removal point is gone later in the same frame, while one
 * raised below it lasts into the next. Moving a line therefore changes which systems can still see
 * a request.
 */
#include "game/aiming/launch_system.hpp"
#include "game/aiming/slingshot_control_system.hpp"
#include "game/core/components.hpp"
#include "game/core/game.hpp"
#include "game/core/initialize_system.hpp"
#include "game/cubes/spawn_cube_field_system.hpp"
#include "game/cubes/spawn_cube_system.hpp"
#include "game/flow/bomb_power_up_system.hpp"
#include "game/flow/change_state_system.hpp"
#include "game/flow/ramp_power_up_system.hpp"
#include "game/flow/start_game_system.hpp"
#include "game/flow/win_system.hpp"
#include "game/merging/destroy_cube_system.hpp"
#include "game/merging/field_collision_system.hpp"
#include "game/merging/movable_collision_system.hpp"
#include "game/merging/play_collision_effect_system.hpp"
#include "game/merging/spawn_particle_effect_on_merge_system.hpp"
#include "game/monetization/auto_play_interstitial_system.hpp"
#include "game/monetization/show_interstitial_on_merge_system.hpp"
#include "game/persistence/save_field_system.hpp"
#include "game/ui/click_button_system.hpp"
#include "game/ui/update_counters_system.hpp"
#include "game/ui/update_goal_system.hpp"
#include "game/ui/update_view_system.hpp"

namespace Oxbrine {

// The order matters (requests raised ahead of their consumer are served in the same frame, those
// raised behind it in the next), so it is spelled out here, row by row.
void BuildPipeline(ecs::Systems& s) {
    // Its Init leaves requests such as SpawnCube and UpdateUIEvent for the systems below.
    // ChangeStateEvent, raised there too, has no removal point in this list.
    s.Add<InitializeSystem>();
    s.Add<ChangeStateSystem>();
    s.Add<AutoPlayInterstitialSystem>();
    s.Add<SpawnCubeSystem>();
    s.OneFrame<SpawnCube>("SpawnCube");
    s.Add<SpawnCubeFieldSystem>();
    s.OneFrame<SpawnCubeCubeDesc>("SpawnCubeCubeDesc");
    s.Add<StartGameSystem>();
    s.Add<SlingshotControlSystem>();
    s.Add<LaunchSystem>();
    s.Add<FieldCollisionSystem>();
    s.Add<MovableCollisionSystem>();
    // Placed after both collision systems, so this removal takes Collided from neither of them.
    s.OneFrame<Collided>("Collided");
    s.Add<SpawnParticleEffectOnMergeSystem>();
    s.OneFrame<SpawnMergeEffect>("SpawnMergeEffect");
    s.Add<ShowInterstitialOnMergeSystem>();
    s.Add<PlayCollisionEffectSystem>();
    s.Add<UpdateCountersSystem>();
    s.OneFrame<UpdateUIEvent>("UpdateUIEvent");
    s.Add<DestroyCubeSystem>();
    s.OneFrame<Destroy>("Destroy");
    s.Add<WinSystem>();
    s.Add<ClickButtonSystem>();
    s.Add<RampPowerUpSystem>();
    s.Add<BombPowerUpSystem>();
    s.Add<UpdateViewSystem>();
    s.Add<UpdateGoalSystem>();
    // Updated stays through the view and goal systems and is gone before saving.
    s.OneFrame<Updated>("Updated");
    s.Add<SaveFieldSystem>();
    // Saving comes last, so a request raised by any system above can be served in the same frame.
    s.OneFrame<SaveField>("SaveField");
}

}  // namespace Oxbrine
