// Progress: keys, kinds and defaults of the saved properties, their rules, UI events and the skin list.
#include "game/persistence/progress.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "engine/core/context.hpp"
#include "engine/log/log.hpp"
#include "engine/prefs/pref_store.hpp"
#include "engine/registry/registry.hpp"
#include "game/core/components.hpp"
#include "game/persistence/field_state_json.hpp"

namespace {

using Oxbrine::CubeType;
using Oxbrine::FieldState;
using Oxbrine::Progress;
using Oxbrine::RewardInfo;
using Oxbrine::RewardType;

// Progress is reached through static functions and keeps its store between tests, so each test
// attaches a new in-memory store and detaches it again.
class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::log::setQuiet(true);
        // Installed before the store is opened so that errors from opening are collected as well.
        // Only lines of level Error are kept; other levels pass unrecorded.
        engine::log::setListener([this](engine::log::Level level, std::string_view line) {
            if (level == engine::log::Level::Error) errors.emplace_back(line);
        });
        // A fatal failure here makes the test framework skip the test body, so no test runs on a
        // store that did not open.
        ASSERT_EQ(store.open(engine::PrefStore::kInMemory).status, engine::PrefStore::OpenStatus::Ok);
        // Attaching also reloads the skin list from the new store, so skins added by an earlier
        // test do not leak into this one.
        Progress::Attach(&store);
        engine::Registry::Set<ecs::World>(&world);
    }
    // Runs before the members are destroyed. Progress would otherwise keep a pointer to a dead
    // store, and the listener, which captures this, could write into a dead errors list.
    void TearDown() override {
        Progress::Attach(nullptr);
        engine::log::setListener(nullptr);
        engine::log::setQuiet(false);
    }
    // Each request is its own entity, so this is the number of requests since the last
    // clearEvents().
    size_t uiEvents() { return world.filter<Oxbrine::UpdateUIEvent>().size(); }
    void clearEvents() { world.removeAll<Oxbrine::UpdateUIEvent>(); }

    engine::Context context;  // first made, last gone
    engine::PrefStore store;
    ecs::World world;
    std::vector<std::string> errors;
};

// Vibration and music are on by default, everything else is off or zero, and skin 0 is owned from
// the start. A missing key is normal and must not be logged as an error.
TEST_F(ProgressTest, FreshStoreGivesTheDefaults) {
    EXPECT_EQ(Progress::Money(), 0);
    EXPECT_FALSE(Progress::BombWasGranted());
    EXPECT_FALSE(Progress::RampWasGranted());
    EXPECT_TRUE(Progress::VibrationOn());
    EXPECT_TRUE(Progress::MusicOn());
    EXPECT_EQ(Progress::CurrentSkin(), 0);
    EXPECT_EQ(Progress::CurrentLevel(), 0);
    EXPECT_EQ(Progress::CurrentScore(), 0);
    EXPECT_EQ(Progress::MaxScore(), 0);
    EXPECT_EQ(Progress::BombAmount(), 0);
    EXPECT_EQ(Progress::RampAmount(), 0);
    EXPECT_EQ(Progress::GetFieldState(), FieldState{});
    EXPECT_EQ(Progress::Skins().ReceivedSkins, std::vector<int>{0});
    EXPECT_TRUE(errors.empty());
}

// Writing through the setter and reading the store proves the key; writing to the store and
// reading through the getter proves that the value is not cached. The fallback -99 is never a
// stored value here, so a wrong key or kind shows up.
TEST_F(ProgressTest, EachPropertyIsStoredUnderItsKeyAndReadBackFromIt) {
    const struct {
        const char* key;
        std::function<void(int)> set;
        std::function<int()> get;
    } cases[] = {
        {"Money", Progress::SetMoney, Progress::Money},
        {"CurrentSkin", Progress::SetCurrentSkin, Progress::CurrentSkin},
        {"Level", Progress::SetCurrentLevel, Progress::CurrentLevel},
        {"CurrentScore", Progress::SetCurrentScore, Progress::CurrentScore},
        {"MaxScore", Progress::SetMaxScore, Progress::MaxScore},
        {"Bomb", Progress::SetBombAmount, Progress::BombAmount},
        {"Ramp", Progress::SetRampAmount, Progress::RampAmount},
        {"BombWasGranted", [](int v) { Progress::SetBombWasGranted(v != 0); }, Progress::BombWasGranted},
        {"RampWasGranted", [](int v) { Progress::SetRampWasGranted(v != 0); }, Progress::RampWasGranted},
        {"VibrationOn", [](int v) { Progress::SetVibrationOn(v != 0); }, Progress::VibrationOn},
        {"MusicOn", [](int v) { Progress::SetMusicOn(v != 0); }, Progress::MusicOn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        c.set(1);
        EXPECT_EQ(store.getInt(c.key, -99), 1);
        c.set(0);
        EXPECT_EQ(store.getInt(c.key, -99), 0);
        store.setInt(c.key, 1);
        EXPECT_EQ(c.get(), 1);
    }
    // Nothing is clamped.
    Progress::SetMoney(-250);
    EXPECT_EQ(Progress::Money(), -250);
}

// The getter compares with 1 instead of testing for nonzero, so 2 and -1 read as false.
TEST_F(ProgressTest, BooleanIsTrueOnlyForAStoredOne) {
    store.setInt("MusicOn", 2);
    EXPECT_FALSE(Progress::MusicOn());
    store.setInt("VibrationOn", -1);
    EXPECT_FALSE(Progress::VibrationOn());
    store.setInt("BombWasGranted", 1);
    EXPECT_TRUE(Progress::BombWasGranted());
    // A text where an integer belongs counts as absent.
    store.setString("MusicOn", "1");
    // Both keys hold the text "1", yet the results differ, because each falls back to its own
    // default: true for music, false for the ramp grant.
    EXPECT_TRUE(Progress::MusicOn());
    store.setString("RampWasGranted", "1");
    EXPECT_FALSE(Progress::RampWasGranted());
}

// From a maximum of 40, a score of 50 lifts both values to 50; resetting the score to 0 for a new
// game leaves the maximum at 50.
TEST_F(ProgressTest, CurrentScoreAboveMaxScoreRaisesItAndALowerOneLeavesIt) {
    Progress::SetMaxScore(40);
    Progress::SetCurrentScore(50);
    EXPECT_EQ(store.getInt("CurrentScore", 0), 50);
    EXPECT_EQ(store.getInt("MaxScore", 0), 50);
    Progress::SetCurrentScore(0);
    EXPECT_EQ(Progress::CurrentScore(), 0);
    EXPECT_EQ(Progress::MaxScore(), 50);
}

// Only a stock above zero sets the grant, and no setter call takes it back: after 0 and -3 it is
// still unset, after 1 it is set, and it stays so when the stock returns to 0.
TEST_F(ProgressTest, PositiveStockGrantsThePowerUpForGood) {
    const struct {
        const char* name;
        std::function<void(int)> setAmount;
        std::function<bool()> granted;
    } cases[] = {
        {"bomb", Progress::SetBombAmount, Progress::BombWasGranted},
        {"ramp", Progress::SetRampAmount, Progress::RampWasGranted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setAmount(0);
        c.setAmount(-3);
        EXPECT_FALSE(c.granted());
        c.setAmount(1);
        EXPECT_TRUE(c.granted());
        c.setAmount(0);
        EXPECT_TRUE(c.granted());
    }
}

TEST_F(ProgressTest, RewardIsAddedToItsStock) {
    Progress::SetRampAmount(2);
    // Setting the stock to 2 has already granted the ramp. Taking the grant back in the store
    // shows that the reward itself grants it again.
    store.setInt("RampWasGranted", 0);
    Progress::AddReward({RewardType::Ramp, 3});
    EXPECT_EQ(store.getInt("Ramp", 0), 5);
    EXPECT_TRUE(Progress::RampWasGranted());

    Progress::AddReward({RewardType::Bomb, 2});
    // A negative reward is simply added, so the stock goes 0, 2, 1, and the ramps are not
    // affected.
    Progress::AddReward({RewardType::Bomb, -1});
    EXPECT_EQ(Progress::BombAmount(), 1);
    EXPECT_TRUE(Progress::BombWasGranted());
    EXPECT_EQ(Progress::RampAmount(), 5);
}

// None is a valid reward that does nothing, while a value outside the enum throws before any stock
// is touched.
TEST_F(ProgressTest, RewardOfNoneOrAnUnknownTypeChangesNothing) {
    Progress::SetBombAmount(1);
    Progress::SetRampAmount(1);
    // Setting the two stocks above requested UI updates of its own, which would spoil the count at
    // the end.
    clearEvents();

    Progress::AddReward({RewardType::None, 10});
    EXPECT_THROW(Progress::AddReward({RewardType(3), 10}), std::out_of_range);
    EXPECT_THROW(Progress::AddReward({RewardType(-1), 10}), std::out_of_range);

    EXPECT_EQ(Progress::BombAmount(), 1);
    EXPECT_EQ(Progress::RampAmount(), 1);
    EXPECT_EQ(uiEvents(), 0u);
}

// The update is requested by the call, not by a difference in value: setting the ramps to 0 when
// there are none still counts. A reward changes stock and grant together but asks for one update
// only.
TEST_F(ProgressTest, MoneyAndStockChangesRequestAUIUpdate) {
    const std::function<void()> raising[] = {
        [] { Progress::SetMoney(5); },
        [] { Progress::SetBombAmount(2); },
        [] { Progress::SetRampAmount(0); },
        [] {
            Progress::AddReward({RewardType::Bomb, 1});
        },
    };
    for (const auto& change : raising) {
        clearEvents();
        change();
        EXPECT_EQ(uiEvents(), 1u);
    }
    clearEvents();
    Progress::SetCurrentScore(100);
    Progress::SetCurrentLevel(2);
    Progress::SetMusicOn(false);
    EXPECT_EQ(uiEvents(), 0u);

    // Without a live world the change is still stored.
    world.destroy();
    // Two different situations: here the registered world exists but has been destroyed, and after
    // the next line no world is registered at all. In both the value must reach the store without
    // an event being created.
    Progress::SetMoney(6);
    engine::Registry::Set<ecs::World>(nullptr);
    Progress::SetBombAmount(7);
    EXPECT_EQ(Progress::Money(), 6);
    EXPECT_EQ(Progress::BombAmount(), 7);
}

TEST_F(ProgressTest, SkinListIsSavedAsIndicesEachFollowedBySemicolon) {
    Progress::CollectionState& skins = Progress::Skins();
    EXPECT_EQ(skins.ReceivedSkins, std::vector<int>{0});
    // Skin 0 is already in the list, so adding it is no change and writes nothing; the key first
    // appears with skin 4.
    skins.Add(0);
    EXPECT_FALSE(store.hasKey("Players"));
    skins.Add(4);
    EXPECT_EQ(store.getString("Players", ""), "0;4;");
    EXPECT_EQ(skins.ReceivedSkins, (std::vector<int>{0, 4}));

    // Saving an empty list still creates the key. That keeps it apart from a list that was never
    // saved, which restores as skin 0 alone.
    skins.ReceivedSkins.clear();
    skins.Save();
    EXPECT_TRUE(store.hasKey("Players"));
    EXPECT_EQ(store.getString("Players", "x"), "");
}

// Each piece between semicolons must be an int32 as a whole, or it is skipped without affecting
// its neighbours. So a plus sign, a leading space, trailing letters and 2147483648 are dropped,
// while -2147483648 still fits. Duplicates are kept, as in 1;1;3.
TEST_F(ProgressTest, SkinListRestoresTheIndicesThatParse) {
    const struct {
        const char* text;
        std::vector<int> skins;
    } cases[] = {
        {"2;;x;7", {2, 7}},
        {"", {}},
        {"0;4;", {0, 4}},
        {"1;1;3", {1, 1, 3}},
        {"-3;+4;5x; 6;2147483648;-2147483648;7;", {-3, -2147483648, 7}},
    };
    Progress::CollectionState skins("OtherPlayers");
    skins.Restore();
    EXPECT_EQ(skins.ReceivedSkins, std::vector<int>{0});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        store.setString("OtherPlayers", c.text);
        // Stale entries that must vanish: Restore replaces the list and does not append to it.
        skins.ReceivedSkins = {9, 9};
        skins.Restore();
        EXPECT_EQ(skins.ReceivedSkins, c.skins);
        // Restoring only reads; the pieces that did not parse stay in the stored text.
        EXPECT_EQ(store.getString("OtherPlayers", ""), c.text);
    }
}

TEST_F(ProgressTest, AttachingAStoreRestoresItsSkinList) {
    engine::PrefStore other;
    ASSERT_TRUE(other.open(engine::PrefStore::kInMemory).usable());
    other.setString("Players", "3;5;");
    // The address is compared after the switch, so a pointer to the list taken earlier stays
    // usable while its contents are replaced.
    std::vector<int>* list = &Progress::Skins().ReceivedSkins;
    Progress::Attach(&other);
    EXPECT_EQ(Progress::Skins().ReceivedSkins, (std::vector<int>{3, 5}));
    EXPECT_EQ(&Progress::Skins().ReceivedSkins, list);
    // Needed before the test ends, because other is a local and is destroyed before TearDown
    // detaches the store.
    Progress::Attach(&store);
    EXPECT_EQ(Progress::Skins().ReceivedSkins, std::vector<int>{0});
}

TEST_F(ProgressTest, FieldIsSavedUnderFieldAndClearedByClearState) {
    FieldState field;
    field.Cubes.push_back({CubeType::Bomb, -1, {1.0f, 0.5f, 2.0f}, {0.0f, 45.0f, 0.0f}});
    field.CurrentCube = {CubeType::None, 4, {0.0f, 0.5f, -6.0f}, {}};
    Progress::SetFieldState(field);
    EXPECT_EQ(store.getString("Field", ""), Oxbrine::WriteFieldState(field));
    EXPECT_EQ(Progress::GetFieldState(), field);

    // Clearing removes the key and does not store an empty field, and the missing key then reads
    // as a default field without an error.
    Progress::ClearState();
    EXPECT_FALSE(store.hasKey("Field"));
    EXPECT_EQ(Progress::GetFieldState(), FieldState{});
    EXPECT_TRUE(errors.empty());
}

// The three texts fail in different ways: an unknown cube type, no JSON at all, and JSON of the
// wrong shape. Errors are cleared each round so that exactly one line per read can be required.
TEST_F(ProgressTest, UnreadableSavedFieldStartsANewGameWithOneLogLine) {
    for (const char* text : {"{\"Cubes\":[{\"Type\":7}]}", "not json", "[]"}) {
        SCOPED_TRACE(text);
        errors.clear();
        store.setString("Field", text);
        EXPECT_EQ(Progress::GetFieldState(), FieldState{});
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("saved field unreadable, starting a new game: ", 0), 0u) << errors[0];
    }
}

TEST_F(ProgressTest, WithoutAStoreGettersGiveDefaultsAndSettersDoNothing) {
    // These values differ from the defaults, so a getter that still read the detached store would
    // be noticed: money would be 30 and music off.
    store.setInt("Money", 30);
    store.setInt("MusicOn", 0);
    Progress::Attach(nullptr);

    EXPECT_EQ(Progress::Money(), 0);
    EXPECT_TRUE(Progress::MusicOn());
    EXPECT_EQ(Progress::GetFieldState(), FieldState{});
    Progress::SetMoney(5);
    Progress::SetBombAmount(3);
    Progress::AddReward({RewardType::Ramp, 2});
    Progress::SetFieldState(FieldState{});
    Progress::ClearState();
    Progress::Skins().Add(6);
    // The reward type is checked even with no store attached, so a bad type is not swallowed along
    // with the ignored writes.
    EXPECT_THROW(Progress::AddReward({RewardType(9), 1}), std::out_of_range);

    // All the calls above together leave a single error line, not one for each ignored write. As
    // nothing changed, the UI is not asked to update either.
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(uiEvents(), 0u);
    EXPECT_EQ(store.getInt("Money", 0), 30);
    EXPECT_FALSE(store.hasKey("Bomb"));
    EXPECT_FALSE(store.hasKey("Players"));
}

}  // namespace

namespace {

// The first read finds the text, reports it and moves it out of the key. The second read therefore
// sees a missing key, gives the default and has nothing to report.
TEST_F(ProgressTest, StoredIntegerTheGameCannotHaveWrittenReadsAsTheDefaultAndIsKeptAsideNotOverwritten) {
    store.setString("MaxScore", "lots");
    EXPECT_EQ(Progress::MaxScore(), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("progress: MaxScore held 'lots', not a 32-bit integer; kept it aside", 0), 0u)
        << errors[0];
    EXPECT_FALSE(store.hasKey("MaxScore")) << "moved out of the key the game writes";
    EXPECT_EQ(Progress::MaxScore(), 0);
    EXPECT_EQ(errors.size(), 1u) << "reported once";
    // The maximum now reads as 0, so a score of 50 raises it and the key holds an integer again.
    Progress::SetCurrentScore(50);
    EXPECT_EQ(Progress::MaxScore(), 50) << "a real value replaces it";

    store.setString("VibrationOn", "off");
    // Flags are stored as integers and take the same path, but fall back to their own default,
    // here true, and add a second error line.
    EXPECT_TRUE(Progress::VibrationOn()) << "the default";
    EXPECT_EQ(errors.size(), 2u);
}

}  // namespace
