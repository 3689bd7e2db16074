// Vibrations: constants and view looked up once through the platform bridge, the switch obeyed, and
// one soft vibration per merge.
#include "game/feedback/haptic.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.hpp"

using namespace Oxbrine;

namespace {

// Records every call; answers with Android-like constants and a configurable feedback result.
class FakeBridge : public services::HapticBridge {
public:
    // LongPress is 0 and the fake answers -1 for an unknown name, so a valid constant of zero can
    // be told from a failed lookup.
    static constexpr int VirtualKey = 1, LongPress = 0;
    static constexpr ObjectRef View = 0x5eed;

    // A wrong class or field name shows twice: in the recorded call and in the -1 that is
    // returned.
    int readStaticInt(std::string_view className, std::string_view field) override {
        calls.push_back("read " + std::string(className) + "." + std::string(field));
        if (className != "android.view.HapticFeedbackConstants") return -1;
        return field == "VIRTUAL_KEY" ? VirtualKey : field == "LONG_PRESS" ? LongPress : -1;
    }
    ObjectRef playerView() override {
        calls.push_back("view");
        return View;
    }
    // The text tells whether the view handed in is the one playerView gave out, for example
    // "perform 1 on view" against "perform 1 elsewhere". The call is recorded and counted before
    // the answer is returned, so a refused vibration still counts.
    bool performHapticFeedback(ObjectRef view, int constant) override {
        calls.push_back("perform " + std::to_string(constant) + (view == View ? " on view" : " elsewhere"));
        ++performs;
        return answer;
    }

    // One list for all three kinds of call, which lets the tests check their order as well as
    // their number.
    std::vector<std::string> calls;
    int performs = 0;
    bool answer = true;
};

// Gives each test a fresh game with the fake bridge already in place. The members are built before
// SetUp runs, so the game exists by the time the bridge is handed to it.
class HapticTest : public testing::Test {
protected:
    // The bridge belongs to the game, so it is set once the game is there.
    void SetUp() override { Haptic::SetBridge(&bridge); }
    // Declared before the game on purpose: members are destroyed in reverse order, so the bridge
    // outlives the game that holds a pointer to it.
    FakeBridge bridge;
    oxtest::Game g;  // a progress store with vibration on (the default)
};

// The calls expected once, at the first vibration, in this exact order. The tests copy the list
// and append the later calls to the copy.
const std::vector<std::string> Creation = {"read android.view.HapticFeedbackConstants.VIRTUAL_KEY",
                                           "read android.view.HapticFeedbackConstants.LONG_PRESS", "view"};

}  // namespace

TEST_F(HapticTest, TheFirstVibrationLooksUpConstantsAndViewOnceAndLaterOnesOnlyPerform) {
    ASSERT_TRUE(Haptic::IsOn());
    // No manager exists before the first vibration; it is made on demand, and the lookups come
    // with it.
    ASSERT_EQ(Haptic::Manager(), nullptr);

    EXPECT_TRUE(Haptic::Soft());
    ASSERT_NE(Haptic::Manager(), nullptr);
    EXPECT_EQ(Haptic::Manager()->HapticFeedbackConstantsKey, FakeBridge::VirtualKey);
    EXPECT_EQ(Haptic::Manager()->HapticFeedbackConstantsKeyDeath, FakeBridge::LongPress);
    // Changes the reply alone. The call still reaches the bridge, which is why a second perform is
    // expected below.
    bridge.answer = false;
    EXPECT_FALSE(Haptic::Hard()) << "the platform's answer is passed back";

    std::vector<std::string> expected = Creation;
    expected.push_back("perform 1 on view");
    expected.push_back("perform 0 on view");
    EXPECT_EQ(bridge.calls, expected);
}

TEST_F(HapticTest, WithVibrationOffNothingReachesThePlatformAndTheManagerStays) {
    // Switched off before anything vibrated, so this part also shows that asking while off makes
    // no manager.
    Progress::SetVibrationOn(false);
    EXPECT_FALSE(Haptic::IsOn());
    EXPECT_FALSE(Haptic::Soft());
    EXPECT_FALSE(Haptic::Hard());
    EXPECT_TRUE(bridge.calls.empty());
    EXPECT_EQ(Haptic::Manager(), nullptr);

    Progress::SetVibrationOn(true);
    EXPECT_TRUE(Haptic::Soft());
    const auto* manager = Haptic::Manager();
    ASSERT_NE(manager, nullptr);
    Progress::SetVibrationOn(false);
    EXPECT_FALSE(Haptic::Soft());
    EXPECT_EQ(Haptic::Manager(), manager) << "switching off only stops further calls";
    // One vibration while the switch was on, none from the call after it went off again.
    EXPECT_EQ(bridge.performs, 1);
}

// Runs without the fixture, so no fake bridge is installed and the game's own one answers.
TEST(HapticDesktop, OffAndroidThereIsNoDeviceToAnswer) {
    oxtest::Game g;
    EXPECT_FALSE(Haptic::Soft());
    EXPECT_FALSE(Haptic::Hard());
}

TEST_F(HapticTest, MergesVibrateOncePerFeedbackOnlyWhileVibrationIsOn) {
    Progress::SetVibrationOn(false);
    g.startLevel();
    // Asks for n merge effects at separate places and runs the one frame that handles them all. No
    // cubes are involved, so the vibration is tested apart from merge detection.
    const auto requestMerges = [&](int n) {
        for (int i = 0; i < n; ++i)
            g.world().get<SpawnMergeEffect>(g.world().create()) = {4, {float(i), 0.5f, 3.0f}};
        g.frame();
    };

    requestMerges(1);
    EXPECT_TRUE(bridge.calls.empty()) << "no platform call at all";
    EXPECT_EQ(Haptic::Manager(), nullptr) << "and no manager made";

    Progress::SetVibrationOn(true);
    requestMerges(1);
    ASSERT_NE(Haptic::Manager(), nullptr);
    std::vector<std::string> expected = Creation;
    expected.push_back("perform 1 on view");
    EXPECT_EQ(bridge.calls, expected);

    requestMerges(2);
    // One from the request before and two from this frame, 1 + 2 = 3. The lookups are not
    // repeated.
    EXPECT_EQ(bridge.performs, 3) << "two merges in one frame vibrate twice";
    expected.push_back("perform 1 on view");
    expected.push_back("perform 1 on view");
    EXPECT_EQ(bridge.calls, expected) << "every merge vibrates softly";
}

TEST_F(HapticTest, EveryCompletedMergeOfAChainVibratesSoftlyOnce) {
    FieldState field;
    field.Cubes = {{CubeType::None, 4, {-1.5f, 0.5f, 3.0f}, {}},
                   {CubeType::None, 4, {0.0f, 0.5f, 3.0f}, {}},
                   {CubeType::None, 8, {1.5f, 0.5f, 3.0f}, {}}};
    // The launch cube is a 2, which equals no cube in the field, so it adds no merge of its own.
    field.CurrentCube = {CubeType::None, 2, {}, {}};
    Progress::SetFieldState(field);
    g.startLevel();
    g.framesFor(1.0);
    const auto cubes = g.cubes();
    ASSERT_EQ(cubes.size(), 3u);
    // Two merges under way at once, as detection leaves them: 4 into 4, and 8 into the new 8.
    g.world().get<Cube>(cubes[1]).Number = 8;
    // The event carries the number that the receiving cube has just been given: first 4 + 4 = 8,
    // then 8 + 8 = 16. Each number is raised before its event is added, and both events name the
    // same receiver.
    g.world().get<PlayCollisionEvent>(cubes[0]) = {8, cubes[1]};
    g.world().get<Cube>(cubes[1]).Number = 16;
    g.world().get<PlayCollisionEvent>(cubes[2]) = {16, cubes[1]};
    // Half a second of frames gives both merges time to complete; the vibrations are compared
    // after that.
    g.framesFor(0.5);
    std::vector<std::string> expected = Creation;
    expected.push_back("perform 1 on view");
    expected.push_back("perform 1 on view");
    EXPECT_EQ(bridge.calls, expected);
}
