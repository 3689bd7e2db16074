// The saved field as the next start finds it: never torn by one bad number, never caught mid-merge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/autoplayer.hpp"
#include "game/persistence/field_state_json.hpp"
#include "support/harness.hpp"
#include "support/store_probe.hpp"

using namespace Oxbrine;

namespace {

// Each field built here gets the same launch cube, a plain 2 with a default pose, so a test spells
// out only the cubes that lie on the field.
FieldState fieldOf(std::vector<CubeDesc> cubes) {
    FieldState f;
    f.Cubes = std::move(cubes);
    f.CurrentCube = {CubeType::None, 2, {}, {}};
    return f;
}

// Gives the first cube with that number, so it is unambiguous only while the numbers on the field
// differ. With no match it returns a default entity, which is why a caller checks alive() before
// using the result.
ecs::Entity cubeNumbered(oxtest::Game& g, int32_t number) {
    for (ecs::Entity e : g.cubes())
        if (g.numberOf(e) == number) return e;
    return {};
}

std::vector<int32_t> sortedNumbers(oxtest::Game& g) {
    std::vector<int32_t> out;
    for (ecs::Entity e : g.cubes()) out.push_back(g.numberOf(e));
    std::sort(out.begin(), out.end());
    return out;
}

// Sorting makes the comparison independent of the order in which cubes are stored or listed, while
// duplicates still count: two 4s stay two entries.
std::vector<int32_t> sortedNumbers(const FieldState& f) {
    std::vector<int32_t> out;
    for (const CubeDesc& c : f.Cubes) out.push_back(c.Number);
    std::sort(out.begin(), out.end());
    return out;
}

// The request is a fresh entity carrying SaveField. Nothing is stored by this call itself; a later
// frame has to run to serve it.
void requestSave(oxtest::Game& g) {
    g.world().get<SaveField>(g.world().create());
}

}  // namespace

TEST(FieldSave, ACubeWithANonFinitePoseCostsNothingButItsPose) {
    const std::string dir = oxtest::makeTempDir("nan-save");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Declared outside the block because the first game is gone by the time the restored pose is
    // compared with it.
    glm::vec3 fourWasAt{};
    {
        oxtest::Game g(1, dir);
        // The directory has to outlive this game, since the second one starts from it; the test
        // removes it at the end.
        g.ownsDir = false;
        Progress::SetFieldState(fieldOf({{CubeType::None, 2, {-2.0f, 0.5f, 2.0f}, {}},
                                         {CubeType::None, 4, {0.0f, 0.5f, 3.0f}, {}},
                                         {CubeType::None, 8, {2.0f, 0.5f, 4.0f}, {}}}));
        g.startLevel();
        // The cubes get a second to settle before the first save. Their numbers all differ, so
        // none of them can merge meanwhile.
        g.framesFor(1.0);
        requestSave(g);
        g.frame();
        ASSERT_EQ(Progress::GetFieldState().Cubes.size(), 3u);

        // The 4 was stored before: it keeps that pose. The 16 never was: it alone is left out.
        g.world().get<SpawnCubeCubeDesc>(g.world().create()).CubeDesc = {
            CubeType::None, 16, {0, 0.5f, 5.0f}, {}};
        g.frame();
        for (int32_t n : {4, 16}) {
            CubeView* view = g.world().get<Cube>(cubeNumbered(g, n)).view.get();
            if (n == 4) fourWasAt = view->transform().position();
            view->Body->isKinematic = true;  // physics no longer writes the pose back
            view->transform().setPosition({nan, 0.5f, 3.0f});
        }
        requestSave(g);
        g.frame();
        // This parses the stored text again. A text that could not be read would come back as an
        // empty field, so finding 2, 4 and 8 below also proves that the whole text was accepted.
        const FieldState stored = Progress::GetFieldState();
        EXPECT_EQ(WriteFieldState(stored).find("null"), std::string::npos);
        EXPECT_EQ(sortedNumbers(stored), (std::vector<int32_t>{2, 4, 8})) << "the stored text reads back";
        EXPECT_TRUE(g.logged("Field save: a 4 with a non-finite pose keeps its last stored one"));
        EXPECT_TRUE(g.logged("Field save: left out a 16 with a non-finite pose"));
    }
    // The next start takes the field: the 2, the 8 and the 4 where it was last stored.
    oxtest::Game next(1, dir);
    next.startLevel();
    EXPECT_EQ(sortedNumbers(next), (std::vector<int32_t>{2, 4, 8}));
    const ecs::Entity four = cubeNumbered(next, 4);
    ASSERT_TRUE(four.alive());
    const glm::vec3 at = next.world().get<Cube>(four).view->transform().position();
    // The reference pose was read one frame after the save that stored it, and the restored cube
    // may settle a little too, hence the tolerance.
    EXPECT_NEAR(at.x, fourWasAt.x, 0.05f);
    EXPECT_NEAR(at.z, fourWasAt.z, 0.05f);
    next.session.reset();
    std::filesystem::remove_all(dir);
}

TEST(FieldSave, NoSnapshotIsTakenWhileACubeGlidesOrHopsAndTheSettledFieldIsStored) {
    oxtest::Game g;
    Progress::SetFieldState(fieldOf({{CubeType::None, 4, {0.0f, 0.5f, 3.0f}, {}},
                                     {CubeType::None, 4, {-1.5f, 0.5f, 3.0f}, {}},
                                     {CubeType::None, 32, {3.0f, 0.5f, 6.0f}, {}}}));
    g.startLevel();
    g.framesFor(1.0);
    oxtest::StoreProbe store(g.dir);
    ASSERT_TRUE(store.recordWrites());
    // Relies on the cubes being listed in the order of the field state above: the two 4s first,
    // then the 32, which stays out of the merge.
    const auto field = g.cubes();
    const ecs::Entity survivor = field[0], absorbed = field[1];
    // What the merge detection leaves: the survivor doubled, the other cube on its way into it.
    g.world().get<Cube>(survivor).Number = 8;
    g.world().get<PlayCollisionEvent>(absorbed) = {8, survivor};
    requestSave(g);
    bool sawMotion = false;
    // Ends at the first recorded write, or after 300 frames if none comes; the count after the
    // loop then fails. The motion is sampled right after each frame, so it describes the very
    // frame that wrote.
    for (int i = 0; i < 300 && store.writes("Field").empty(); ++i) {
        g.frame();
        const bool gliding = !g.world().filter<PlayCollisionEvent>().empty();
        const float speed = glm::length(g.world().get<Cube>(survivor).view->Body->velocity());
        sawMotion |= gliding || speed > 1.0f;
        if (store.writes("Field").empty()) continue;
        EXPECT_FALSE(gliding) << "stored while a cube was gliding";
        EXPECT_LT(speed, 1.0f) << "stored while the survivor was hopping";
    }
    // Without any motion the two expectations in the loop would hold trivially, so the merge must
    // have been seen moving at least once.
    EXPECT_TRUE(sawMotion);
    ASSERT_EQ(store.writes("Field").size(), 1u) << "the request is served once the field lies still";
    // The two 4s are stored as the one 8 they became, with the 32 untouched.
    EXPECT_EQ(sortedNumbers(Progress::GetFieldState()), (std::vector<int32_t>{8, 32}));
}

// Left at any moment of a real game (quit or killed: every write is already committed), the field
// comes back as it was stored and nothing in it merges on the start screen.
TEST(FieldSave, AGameLeftAtAnyMomentComesBackWithoutMergingOnTheStartScreen) {
    for (uint64_t seed : {7u, 11u, 23u}) {
        for (int seconds : {5, 8, 11, 14, 17, 20}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", left after " << seconds << " s");
            const std::string dir = oxtest::makeTempDir("leave");
            {
                oxtest::Game g(seed, dir);
                g.ownsDir = false;
                g.session->engine().setPointerSource(oxbrine::app::AutoPlayer(seed));
                g.startLevel();
                g.frames(seconds * 60);
            }
            oxtest::Game next(1, dir);
            // Read before the new game runs its first frame, because from then on it may save a
            // field of its own over the one left behind.
            const FieldState stored = Progress::GetFieldState();
            next.startLevel();
            const std::vector<int32_t> restored = sortedNumbers(next);
            // With no stored cubes there is nothing to compare the start against; the check for
            // merges on the start screen below still applies.
            if (!stored.Cubes.empty()) {
                EXPECT_EQ(restored, sortedNumbers(stored)) << "the field as stored";
            }
            next.frames(60);
            EXPECT_EQ(next.state(), State::Before);
            EXPECT_EQ(sortedNumbers(next), restored) << "a merge on the start screen";
            // The session ends before its data directory is deleted under it.
            next.session.reset();
            std::filesystem::remove_all(dir);
        }
    }
}
