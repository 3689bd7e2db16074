// Launch cubes, rebuilt field cubes and start-layout cubes joining the world.
#include <gtest/gtest.h>

#include "game/flow/power_up_button.hpp"
#include "game/persistence/field_state_json.hpp"
#include "support/harness.hpp"
#include "support/store_probe.hpp"

using namespace Oxbrine;

namespace {
// Walks launch and field cubes alike, since cubes(false) does not limit the list to the field, and
// adds 0 or 1 for each match. A result of 2 would mean that one object is represented by two
// entities.
int entitiesOf(oxtest::Game& g, const CubeView* view) {
    int n = 0;
    for (ecs::Entity e : g.cubes(false)) n += g.world().get<Cube>(e).view.get() == view;
    return n;
}
}  // namespace

TEST(CubeSpawning, ALayoutCubeJoinsTheWorldAsAFieldCubeOneFrameAfterItStarts) {
    oxtest::Game g;
    g.startLevel();
    g.frames(2);
    const auto field = g.cubes();
    ASSERT_FALSE(field.empty()) << "a new game places a start layout";
    bool sawEight = false;
    // Each cube is checked for what makes it a full field cube: it can be resized, it carries a
    // time stamp, and its body is driven by physics instead of being held still.
    for (ecs::Entity e : field) {
        EXPECT_TRUE(g.world().has<Resizable>(e));
        EXPECT_TRUE(g.world().has<LifeTime>(e));
        EXPECT_GT(g.world().get<LifeTime>(e).value, 0.0f) << "stamped when it registered, not at zero";
        sawEight |= g.numberOf(e) == 8;
        CubeView* view = g.world().get<Cube>(e).view.get();
        ASSERT_NE(view, nullptr);
        EXPECT_FALSE(view->Body->isKinematic) << "handed to physics";
    }
    EXPECT_TRUE(sawEight) << "both shipped layouts hold an 8";
}

TEST(CubeSpawning, ALaunchCubeNeverRegistersASecondEntity) {
    oxtest::Game g;
    g.startLevel();
    g.frames(5);
    CubeView* launch = g.launchCube();
    ASSERT_NE(launch, nullptr);
    // Five frames have passed by now, more than a layout cube needs to register itself, so a
    // second entity for the launch cube would have shown up.
    EXPECT_EQ(entitiesOf(g, launch), 1);
    EXPECT_FALSE(g.world().has<OnField>(launch->Entity)) << "the launch cube is not a field cube";
    EXPECT_EQ(launch->gameObject().layer, g.data().CubeLayer);
    EXPECT_TRUE(launch->Body->isKinematic);
    EXPECT_FALSE(launch->Trail->gameObject().activeSelf());
}

TEST(CubeSpawning, ARequestedNumberIsUsedWithoutDrawing) {
    oxtest::Game g;
    g.startLevel();
    // A request is a component on an entity made just for it; asking a new entity for the
    // component adds it. The next frame consumes the request.
    g.world().get<SpawnCube>(g.world().create()).Number = 16;
    g.frame();
    ASSERT_NE(g.launchCube(), nullptr);
    EXPECT_EQ(g.launchCube()->Number, 16);
    EXPECT_EQ(g.numberOf(g.launchCube()->Entity), 16);
}

TEST(CubeSpawning, ABombReplacesTheWaitingCubeAndKeepsTheRampUntilTheNextOrdinaryCube) {
    oxtest::Game g;
    g.startLevel();
    CubeView* waiting = g.launchCube();
    // The entity and the handles are taken while the cube still exists. After the replacement the
    // waiting pointer must not be followed, but a handle can still be asked whether its object is
    // alive.
    const ecs::Entity waitingEntity = waiting->Entity;
    const engine::ObjectHandle waitingObject = waiting->gameObject().handle();
    engine::GameObject& ramp = g.data().Ramp->instantiate({0, 0, -4.5f}, glm::quat(1, 0, 0, 0));
    const engine::ObjectHandle rampObject = ramp.handle();
    // The ramp is put in place by hand and registered here, because the spawn code finds the ramp
    // to keep or remove through this field.
    g.rt()->Ramp = ramp.getInChildren<RampView>();

    auto& bomb = g.world().get<SpawnCube>(g.world().create());
    bomb.Number = -1;
    bomb.CubeType = CubeType::Bomb;
    g.frame();
    EXPECT_FALSE(waitingEntity.alive()) << "the replaced cube's entity goes at once";
    EXPECT_FALSE(waitingObject.alive()) << "and its object by the end of the frame";
    CubeView* launch = g.launchCube();
    ASSERT_NE(launch, nullptr);
    EXPECT_EQ(launch->CubeType, CubeType::Bomb);
    EXPECT_TRUE(g.world().has<Bomb>(launch->Entity));
    EXPECT_FALSE(g.world().has<Resizable>(launch->Entity));
    EXPECT_EQ(g.numberOf(launch->Entity), -1);
    EXPECT_TRUE(g.rt()->Ramp.alive()) << "a bomb leaves the ramp for its shot";

    // A request left at its defaults asks for an ordinary cube, which is the case that clears the
    // ramp.
    g.world().get<SpawnCube>(g.world().create());
    g.frame();
    EXPECT_FALSE(g.rt()->Ramp.alive()) << "the next ordinary cube removes the ramp";
    EXPECT_FALSE(rampObject.alive());
}

TEST(CubeSpawning, TwoRequestsInOneRunLeaveTheSecondCubeAndOneSave) {
    oxtest::Game g;
    g.startLevel();
    oxtest::StoreProbe store(g.dir);
    // Recording starts after the level is up, so the saves of the start itself are not counted.
    ASSERT_TRUE(store.recordWrites());
    // Both requests are waiting when the frame runs. They are served in order: 4 becomes the
    // launch cube, then 8 replaces it.
    for (int n : {4, 8}) g.world().get<SpawnCube>(g.world().create()).Number = n;
    g.frame();
    EXPECT_EQ(g.launchCube()->Number, 8);
    EXPECT_EQ(store.writes("Field").size(), 1u) << "two save requests, one save";
    int launchCubes = 0;
    // The launch cube is recognised by the missing OnField tag, so the sum counts launch cubes and
    // would be 2 if the replaced one had stayed.
    for (ecs::Entity e : g.cubes(false)) launchCubes += !g.world().has<OnField>(e);
    EXPECT_EQ(launchCubes, 1);
    EXPECT_EQ(Progress::GetFieldState().CurrentCube.Number, 8);
}

TEST(FieldSpawning, ASavedFieldIsRebuiltInPlaceWithSizesNumbersAndRotations) {
    oxtest::Game g;
    FieldState saved;
    // The last triple is a rotation in degrees about x, y and z. Each cube gets a different number
    // and a different turn, so a mix-up between entries shows.
    saved.Cubes = {{CubeType::None, 2, {-2.0f, 0.45f, 2.0f}, {0, 0, 0}},
                   {CubeType::None, 4, {0.0f, 0.45f, 3.0f}, {0, 90, 0}},
                   {CubeType::None, 8, {2.0f, 0.45f, 4.0f}, {0, 30, 0}}};
    saved.CurrentCube = {CubeType::Bomb, -1, {}, {}};
    Progress::SetFieldState(saved);
    g.startLevel();
    const auto field = g.cubes();
    ASSERT_EQ(field.size(), 3u) << "no start layout for a continued game";
    // Relies on the field entities coming back in the order in which they were saved, so index i
    // means the same cube on both sides.
    for (size_t i = 0; i < 3; ++i) {
        const ecs::Entity e = field[i];
        CubeView* view = g.world().get<Cube>(e).view.get();
        EXPECT_EQ(g.numberOf(e), saved.Cubes[i].Number);
        // The position is compared with a small tolerance and without the height, as the rebuilt
        // cubes are physical bodies.
        EXPECT_NEAR(view->transform().position().x, saved.Cubes[i].Position.x, 0.05f);
        EXPECT_NEAR(view->transform().position().z, saved.Cubes[i].Position.z, 0.05f);
        EXPECT_EQ(view->transform().localScale, g.rt()->GetSize(saved.Cubes[i].Number));
        EXPECT_TRUE(g.world().has<OnField>(e));
        EXPECT_EQ(view->Label.front()->text, std::to_string(saved.Cubes[i].Number));
    }
    // Forward is +z for an unturned cube, and a yaw of 90 degrees takes it to +x, so x comes close
    // to 1.
    const glm::vec3 fwd = g.world().get<Cube>(field[1]).view->transform().forward();
    EXPECT_NEAR(fwd.x, 1.0f, 0.05f) << "(0, 90, 0) is a quarter turn about the vertical";
    ASSERT_NE(g.launchCube(), nullptr);
    EXPECT_EQ(g.launchCube()->CubeType, CubeType::Bomb) << "a saved bomb launch cube comes back as a bomb";

    // Read back from the store instead of reusing the local value, so this sees what the game
    // wrote.
    const FieldState stored = Progress::GetFieldState();
    ASSERT_EQ(stored.Cubes.size(), 3u) << "the first frame saves the rebuilt field";
    EXPECT_EQ(stored.Cubes[2].Number, 8);
    EXPECT_EQ(stored.CurrentCube.Type, CubeType::Bomb);
}

TEST(FieldSave, NothingIsWrittenWithoutALaunchCube) {
    oxtest::Game g;
    g.startLevel();
    // The whole state is compared as text, so a change in a single field would be noticed.
    const std::string before = WriteFieldState(Progress::GetFieldState());
    engine::destroy(g.launchCube()->gameObject());
    // Lets the destruction finish before the saves are requested; otherwise the launch cube could
    // still be found.
    g.frame();
    g.world().get<SaveField>(g.world().create());
    g.world().get<SaveField>(g.world().create());
    g.frame();
    EXPECT_EQ(WriteFieldState(Progress::GetFieldState()), before);
}
