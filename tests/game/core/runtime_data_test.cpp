/*
 * Checks the per-number look tables and the designer content they sit beside. The table tests fill
 * a RuntimeData by hand, so they need no content file and can tell a stored entry from an answer
 * made up for a number outside the tables. The content tests go the other way: they read real JSON
 * through engine::Assets, once from the shipped folder and once from a broken file written to a
 * temporary folder. The sprite lookup takes no table argument and is given its data through the
 * registry.
 */
#include "game/core/runtime_data.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/context.hpp"
#include "engine/registry/registry.hpp"
#include "game/core/static_data.hpp"

using namespace Oxbrine;

namespace {
// Keys are the cube numbers themselves, 1 << (i + 1), so i = 0, 1, 2 gives 2, 4 and 8. The tests
// depend on 1024, 4096 and -1 being absent.
RuntimeData threeColourTables() {
    RuntimeData rt;
    const glm::vec4 colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    const float sizes[] = {0.8f, 0.9f, 1.1f};
    for (int i = 0; i < 3; ++i) {
        const int key = 1 << (i + 1);
        engine::PropertyBlock b;
        b.setColor("_Color", colours[i]);
        rt.Colors[key] = b;
        rt.JustColors[key] = colours[i];
        rt.Sizes[key] = sizes[i];
        // Overwritten on each pass, so the last size stays. That is the biggest because the sizes
        // ascend: 0.8, 0.9, then 1.1.
        rt.BiggestSize = sizes[i];
    }
    return rt;
}
}  // namespace

TEST(RuntimeData, SizesComeFromTheTableAndTheBiggestBeyondIt) {
    RuntimeData rt = threeColourTables();
    EXPECT_EQ(rt.GetSize(2), glm::vec3(0.8f));
    EXPECT_EQ(rt.GetSize(8), glm::vec3(1.1f));
    EXPECT_EQ(rt.GetSize(1024), glm::vec3(1.1f));
    EXPECT_EQ(rt.GetSize(-1), glm::vec3(1.1f)) << "a bomb takes the biggest size";
    EXPECT_EQ(rt.Sizes.count(1024), 0u) << "sizes beyond the table are not stored";
}

TEST(RuntimeData, ColoursBeyondTheTableAreRandomButStableForTheScene) {
    engine::Context context;
    RuntimeData rt = threeColourTables();
    EXPECT_EQ(rt.GetColor(4), glm::vec4(0, 1, 0, 1));
    // 4096 has no entry, so this first call picks the colour; the calls below must repeat it, also
    // through the property block.
    const glm::vec4 first = rt.GetColor(4096);
    EXPECT_EQ(rt.GetColor(4096), first);
    EXPECT_FLOAT_EQ(first.a, 1.0f);
    // Held by reference so that the address can be compared with that of a later call; a copy
    // would hide a block being rebuilt.
    const engine::PropertyBlock& block = rt.GetPropertyBlock(4096);
    EXPECT_EQ(block.getColor("_Color"), first);
    EXPECT_EQ(&rt.GetPropertyBlock(4096), &block) << "one block for all later calls";
}

TEST(StaticData, NewAssetDefaults) {
    const StaticData d;
    EXPECT_EQ(d.InterstitialNumber, 128);
    EXPECT_FLOAT_EQ(d.LaunchPower, 10.0f);
    EXPECT_FLOAT_EQ(d.UpPower, 5.0f);
    EXPECT_FLOAT_EQ(d.AnalyzeRadius, 5.0f);
    EXPECT_FLOAT_EQ(d.MergeAnimationSpeed, 30.0f);
    EXPECT_FLOAT_EQ(d.MergeRotationSpeed, 10.0f);
    EXPECT_FLOAT_EQ(d.PitchDecreaseTime, 0.5f);
    EXPECT_EQ(d.ForBomb, 100);
    EXPECT_EQ(d.ReviewPromptNumber, 256);
    EXPECT_FLOAT_EQ(d.FadeTime, 0.5f);
    EXPECT_EQ(d.OffsetForRamp, glm::vec3(0, 0, 0.5f));
    EXPECT_EQ(d.UnlockPrice, 1000);
    EXPECT_FLOAT_EQ(d.SlingshotMaxDistance, 1.0f);
    EXPECT_FLOAT_EQ(d.MinPowerPercent, 0.01f);
    EXPECT_FLOAT_EQ(d.DirectionMaxLength, 10.0f);
    EXPECT_FLOAT_EQ(d.TrailAlpha, 0.0f);
    EXPECT_EQ(d.WallMask, 0u);
}

TEST(StaticData, TheShippedContentLoadsWithEverySkinAndLevel) {
    engine::Assets assets(OXBRINE_TEST_ASSETS_DIR);
    const StaticData& d = StaticData::Load(assets, "config/static_data.json");
    ASSERT_GE(d.Skins.size(), 3u);
    for (const SkinInfo& s : d.Skins) {
        EXPECT_FALSE(s.Scene.empty());
        EXPECT_NE(s.Cube, nullptr);
        EXPECT_NE(s.Bomb, nullptr);
        // The powers of two from 2 to 2048 are 2^1 to 2^11, hence eleven entries.
        EXPECT_GE(s.Colors.size(), 11u) << s.Name << " covers 2 to 2048";
        EXPECT_GE(s.Sizes.size(), 11u) << s.Name;
        EXPECT_GE(s.Patterns.size(), 2u) << s.Name;
    }
    ASSERT_GE(d.Unlocks.size(), 10u);
    for (const UnlockInfo& u : d.Unlocks) EXPECT_FALSE(u.PossibleNumbers.empty());
    EXPECT_FALSE(d.Pitches.empty());
    EXPECT_FALSE(d.MergeSound.samples.empty());
}

TEST(StaticData, AMalformedFileNamesTheFileAndTheField) {
    const std::string dir = ::testing::TempDir() + "/oxbrine-bad-content";
    std::filesystem::create_directories(dir + "/config");
    { std::ofstream(dir + "/config/static_data.json") << R"({"Skins": [], "LaunchPower": "fast"})"; }
    // The stream above was a temporary, so the file is flushed and closed before the assets are
    // opened on it.
    engine::Assets assets(dir);
    try {
        StaticData::Load(assets, "config/static_data.json");
        FAIL() << "expected a content error";
    } catch (const engine::ContentError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("config/static_data.json"), std::string::npos) << what;
        // The JSON leaves this field out and also gives LaunchPower the wrong type; the error has
        // to name the absent field.
        EXPECT_NE(what.find("GameAnalytics"), std::string::npos) << "names the field: " << what;
    }
}

TEST(StaticDataHelper, ToSpriteWithoutAMatchingEntryGivesNoSprite) {
    engine::Context context;
    StaticData d;
    d.RewardTypeSprites = {{RewardType::Bomb, "bomb"}};
    engine::Registry::Set<StaticData>(&d);
    EXPECT_EQ(StaticDataHelper::ToSprite(RewardType::Bomb), "bomb");
    EXPECT_EQ(StaticDataHelper::ToSprite(RewardType::None), "");
}
