// The game starts as it would for a player: boot scene, services once, the skin's game scene, the
// pipeline in its fixed order.
#include <gtest/gtest.h>

#include "game/core/game.hpp"
#include "game/core/helper.hpp"
#include "game/monetization/iron_source_wrapper.hpp"
#include "game/ui/screens.hpp"
#include "support/harness.hpp"

using namespace Oxbrine;

TEST(Bootstrap, ThePipelineHasTwentyTwoRowsAndEightRemovalPointsInOrder) {
    // The pipeline is only built, never run, so the test needs no scene and no game data.
    ecs::World world;
    ecs::Systems systems(world);
    BuildPipeline(systems);
    const char* order[] = {"InitializeSystem",
                           "ChangeStateSystem",
                           "AutoPlayInterstitialSystem",
                           "SpawnCubeSystem",
                           "SpawnCubeFieldSystem",
                           "StartGameSystem",
                           "SlingshotControlSystem",
                           "LaunchSystem",
                           "FieldCollisionSystem",
                           "MovableCollisionSystem",
                           "SpawnParticleEffectOnMergeSystem",
                           "ShowInterstitialOnMergeSystem",
                           "PlayCollisionEffectSystem",
                           "UpdateCountersSystem",
                           "DestroyCubeSystem",
                           "WinSystem",
                           "ClickButtonSystem",
                           "RampPowerUpSystem",
                           "BombPowerUpSystem",
                           "UpdateViewSystem",
                           "UpdateGoalSystem",
                           "SaveFieldSystem"};
    // Fatal, because the loop below indexes both the systems and the expected names up to 22.
    ASSERT_EQ(systems.Count(), 22u);
    int removals = 0;
    for (size_t i = 0; i < 22; ++i) {
        EXPECT_STREQ(systems.At(i).Name(), order[i]);
        removals += int(systems.RemovalsAt(i).size());
    }
    EXPECT_EQ(removals, 8);
    // Rows count from zero: 3 is SpawnCubeSystem, 9 MovableCollisionSystem, 20 UpdateGoalSystem
    // and 21 SaveFieldSystem. A row added before one of them shifts its index here. Both collision
    // systems, rows 8 and 9, stand at or before the removal of Collided.
    EXPECT_EQ(systems.RemovalsAt(3), std::vector<std::string>{"SpawnCube"});
    EXPECT_EQ(systems.RemovalsAt(9), std::vector<std::string>{"Collided"});
    EXPECT_EQ(systems.RemovalsAt(20), std::vector<std::string>{"Updated"});
    EXPECT_EQ(systems.RemovalsAt(21), std::vector<std::string>{"SaveField"});
}

TEST(Bootstrap, TheFirstFrameOfTheGameSceneHasTheLaunchCubeAndStateBefore) {
    oxtest::Game g;
    g.startLevel();
    EXPECT_EQ(g.state(), State::Before);
    // Counting the log line shows that the state was entered once, which the current state alone
    // cannot tell.
    EXPECT_EQ(g.countLogged("new state: Before"), 1);
    ASSERT_NE(g.launchCube(), nullptr);
    EXPECT_TRUE(g.launchCube()->Entity.alive());
    const auto& possible = g.rt()->UnlockInfo.PossibleNumbers;
    EXPECT_NE(std::find(possible.begin(), possible.end(), g.launchCube()->Number), possible.end());
}

TEST(Bootstrap, ReloadingTheGameSceneCreatesNoSecondUiOrAdService) {
    oxtest::Game g;
    g.startLevel();
    UI* ui = engine::Registry::Get<UI>();
    auto* ads = engine::Registry::Get<Wrappers::IronSourceWrapper>();
    ASSERT_NE(ui, nullptr);
    ASSERT_NE(ads, nullptr);
    // Kept only to compare addresses; do not read through it after the reload.
    ecs::World* firstWorld = &g.world();
    Helper::LoadLevel(false);
    g.frames(3);
    EXPECT_NE(&g.world(), firstWorld) << "a fresh world for the new scene";
    EXPECT_EQ(engine::Registry::Get<UI>(), ui);
    EXPECT_EQ(engine::Registry::Get<Wrappers::IronSourceWrapper>(), ads);
    // The registry returns one object per type, so a duplicate that was not registered would go
    // unnoticed. Counting the components under all root objects finds it.
    int uis = 0, wrappers = 0;
    for (auto* root : g.session->engine().objects().roots()) {
        std::vector<UI*> u;
        root->getAllInChildren(u);
        uis += int(u.size());
        std::vector<Wrappers::IronSourceWrapper*> w;
        root->getAllInChildren(w);
        wrappers += int(w.size());
    }
    EXPECT_EQ(uis, 1);
    EXPECT_EQ(wrappers, 1);
    EXPECT_EQ(g.state(), State::Before);
}

TEST(Bootstrap, AStoredSkinIndexWrapsAroundTheSkinList) {
    oxtest::Game g;
    // One past the last skin is skin 0.
    engine::Assets content(OXBRINE_TEST_ASSETS_DIR);
    // The count comes from the config file because the index has to be stored before startLevel().
    // With three skins the stored value is 3, and 3 modulo 3 is 0.
    Progress::SetCurrentSkin(int(content.json("config/static_data.json").at("Skins").size()));
    g.startLevel();
    // Compares addresses: CurrentSkin must point into the skin list, not at an equal copy.
    EXPECT_EQ(g.rt()->CurrentSkin, &g.data().Skins[0]);
    EXPECT_EQ(g.session->engine().sceneName(), g.data().Skins[0].Scene);
}

TEST(Bootstrap, SkinZeroIsOwnedAfterTheFirstStart) {
    oxtest::Game g;
    g.startLevel();
    const auto& owned = Progress::Skins().ReceivedSkins;
    EXPECT_NE(std::find(owned.begin(), owned.end(), 0), owned.end());
}

TEST(Bootstrap, ABadEnumerationInARequestStopsOnlyThatSystemsRun) {
    oxtest::Game g;
    g.startLevel();
    // Calling get on a new entity attaches the component, so this is a complete spawn request, and
    // the next line spoils its type.
    auto& bad = g.world().get<SpawnCube>(g.world().create());
    bad.CubeType = CubeType(7);
    CubeView* before = g.launchCube();
    g.frame();
    EXPECT_EQ(g.launchCube(), before) << "no cube is made for the bad request";
    bool reported = false;
    // Looks only for the system's name, so the rest of the message can be reworded freely.
    for (auto& l : g.logs) reported |= l.find("SpawnCubeSystem") != std::string::npos;
    EXPECT_TRUE(reported);
    // More frames after the failure show that it did not stop the later runs of the pipeline.
    g.frames(2);
    EXPECT_EQ(g.state(), State::Before) << "the game goes on";
}

TEST(Bootstrap, LevelStartBuildsEachSkinsColourAndSizeTablesKeyedByPowersOfTwo) {
    for (int skin = 0; skin < 3; ++skin) {
        SCOPED_TRACE(skin);
        // The tables are built when a level starts, so each skin gets a new game with its index
        // stored first.
        oxtest::Game g;
        Progress::SetCurrentSkin(skin);
        g.startLevel();
        const RuntimeData& rt = *g.rt();
        const SkinInfo& info = *rt.CurrentSkin;
        // Without a minimum length, empty tables would let the loops below pass without checking
        // anything.
        ASSERT_GE(info.Colors.size(), 3u);
        ASSERT_GE(info.Sizes.size(), 3u);
        for (size_t i = 0; i < info.Colors.size(); ++i) {
            // Entry i belongs to the cube number 2 to the power i + 1: entries 0, 1 and 2 have the
            // keys 2, 4 and 8.
            const int32_t key = int32_t(1) << (i + 1);
            // The key is counted first, because at() throws when it is missing; the fatal
            // assertion reports which key it was.
            ASSERT_EQ(rt.JustColors.count(key), 1u) << key;
            EXPECT_EQ(rt.JustColors.at(key), info.Colors[i]) << key;
            ASSERT_EQ(rt.Colors.count(key), 1u) << key;
            EXPECT_EQ(rt.Colors.at(key).getColor("_Color"), info.Colors[i]) << key;
        }
        for (size_t i = 0; i < info.Sizes.size(); ++i) {
            const int32_t key = int32_t(1) << (i + 1);
            ASSERT_EQ(rt.Sizes.count(key), 1u) << key;
            EXPECT_EQ(rt.Sizes.at(key), info.Sizes[i]) << key;
        }
        // Every expected key has been found above, so an equal size rules out any extra one.
        EXPECT_EQ(rt.Sizes.size(), info.Sizes.size()) << "no key outside the table, none for 1";
        EXPECT_EQ(rt.Sizes.count(1), 0u);
        EXPECT_EQ(rt.BiggestSize, info.Sizes.back()) << "the table's last entry";
    }
}
