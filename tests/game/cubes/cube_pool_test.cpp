// Cubes that leave play are kept and come back as the next cube of their template, looking and acting
// as a new one; while kept, nothing in the game sees them.
#include "game/cubes/cube_pool.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "app/autoplayer.hpp"
#include "engine/physics/physics.hpp"
#include "engine/registry/registry.hpp"
#include "engine/scene/object_store.hpp"
#include "game/core/helper.hpp"
#include "game/core/run_stats.hpp"
#include "game/cubes/spawn_zone.hpp"
#include "game/ui/screens.hpp"
#include "game/ui/skin_screen.hpp"
#include "support/harness.hpp"

using namespace Oxbrine;

namespace {

struct LeaveCase {
    const char* name;
    bool merged;  // absorbed by an equal cube; otherwise destroyed (as by a bomb)
    friend std::ostream& operator<<(std::ostream& o, const LeaveCase& c) { return o << c.name; }
};

class CubePoolReuse : public testing::TestWithParam<LeaveCase> {};

TEST_P(CubePoolReuse, AKeptCubeIsUnseenThenReturnsAsTheNextLaunchCubeAsIfNew) {
    oxtest::Game g;
    FieldState field;
    field.Cubes = {{CubeType::None, 4, {-1.0f, 0.6f, 1.0f}, {}}, {CubeType::None, 4, {1.0f, 0.6f, 1.0f}, {}}};
    field.CurrentCube = {CubeType::None, 2, {}, {}};
    Progress::SetFieldState(field);
    g.startLevel();
    ASSERT_EQ(g.cubes().size(), 2u);
    g.framesFor(1.0);
    Helper::ChangeState(g.world(), State::Playing);
    g.frame();

    const ecs::Entity leaving = g.cubes()[0];
    const ecs::Entity other = g.cubes()[1];
    const engine::ObjectHandle handle = g.world().get<TransformRef>(leaving).value;
    engine::GameObject* kept = handle.get();
    if (GetParam().merged) {
        int32_t& number = g.world().get<Cube>(other).Number;
        number *= 2;
        g.world().get<PlayCollisionEvent>(leaving) = {number, other};
    } else {
        g.world().get<Destroy>(leaving);
    }
    for (int i = 0; i < 60 && leaving.alive(); ++i) g.frame();
    ASSERT_FALSE(leaving.alive());

    // Gone for whatever held it, yet kept out of sight: no entity, not drawn, not registering itself as
    // a field cube.
    EXPECT_FALSE(handle.alive());
    EXPECT_FALSE(kept->activeInHierarchy());
    g.frames(5);
    EXPECT_EQ(g.cubes().size(), 1u);
    EXPECT_EQ(g.cubes(false).size(), 2u);  // the other field cube and the waiting one

    // The next cube of the template is the kept object, made ready as the template made it.
    g.world().get<SpawnCube>(g.world().create()) = SpawnCube{2, CubeType::None};
    g.frame();
    CubeView* launch = g.launchCube();
    ASSERT_NE(launch, nullptr);
    EXPECT_EQ(&launch->gameObject(), kept);
    EXPECT_EQ(launch->Body->gameObject().handle(), launch->gameObject().handle()) << "parts follow";
    EXPECT_TRUE(launch->gameObject().activeInHierarchy());
    EXPECT_EQ(launch->Number, 2);
    EXPECT_EQ(launch->transform().localScale, g.rt()->GetSize(2));
    const glm::vec3 spawnAt = g.scene().SpawnZone->transform().position();
    ASSERT_NE(launch->Body.get(), nullptr);
    EXPECT_TRUE(launch->Body->isKinematic);
    EXPECT_FALSE(launch->Body->useGravity);
    ASSERT_NE(launch->Collider.get(), nullptr);
    EXPECT_FALSE(launch->Collider->isTrigger);
    ASSERT_NE(launch->Trail.get(), nullptr);
    EXPECT_FALSE(launch->Trail->gameObject().activeSelf());
    for (auto& label : launch->Label) EXPECT_EQ(label->text, "2");

    // It waits still at the launch point (no velocity carried from where it left play), and only its
    // own entity stands for it.
    g.frame();
    EXPECT_LT(glm::length(launch->Body->velocity()), 1e-3f) << "pushes nothing it touches";
    g.framesFor(0.5);
    EXPECT_LT(glm::distance(launch->transform().position(), spawnAt), 1e-4f);
    EXPECT_TRUE(launch->Entity.alive());
    EXPECT_EQ(g.cubes(false).size(), 2u);
    EXPECT_EQ(g.cubes().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, CubePoolReuse,
                         testing::Values(LeaveCase{"Merged", true}, LeaveCase{"Destroyed", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Objects in the hierarchies of the scene's cubes.
size_t cubeObjects(const engine::ObjectStore& store) {
    const auto count = [](const auto& self, const engine::GameObject& o) -> size_t {
        size_t n = 1;
        for (const engine::GameObject* c : o.children()) n += self(self, *c);
        return n;
    };
    size_t n = 0;
    for (const engine::GameObject* root : store.roots())
        if (root->get<CubeView>()) n += count(count, *root);
    return n;
}

// What play needs besides cubes is made with the scene: after a reload, shots, merges and an opened skin
// screen make no scene object (each made one allocates) but the cubes the pool does not hold yet.
TEST(CubePoolFill, PlayAfterASceneReloadMakesNoSceneObjectButNewCubes) {
    oxtest::Game g;
    g.session->engine().setPointerSource(oxbrine::app::AutoPlayer(1));
    g.startLevel();
    const ecs::World* first = g.session->world();
    {
        engine::ContextScope scope(g.session->engine().context());
        Helper::LoadLevel(false);
    }
    for (int i = 0; i < 10 && g.session->world() == first; ++i) g.frame();
    ASSERT_NE(g.session->world(), first) << "the scene was loaded again";
    g.startLevel();

    const auto objects = [&] {
        const engine::ObjectStore& store = g.session->engine().objects();
        return store.objectCount() - cubeObjects(store);
    };
    const auto shots = [&] {
        engine::ContextScope scope(g.session->engine().context());
        return RunStats::Get().Shots;
    };
    const int64_t shotsBefore = shots();
    size_t made = 0;
    int playFrames = 0;
    for (int i = 0; i < 1800; ++i) {
        const bool playing = g.state() == State::Playing;
        const ecs::World* world = g.session->world();
        const size_t before = objects();
        if (playing && i % 600 == 300) {
            engine::ContextScope scope(g.session->engine().context());
            engine::Registry::Get<UI>()->SkinScreen.get()->Show(true);
        }
        g.frame();
        if (playing && i % 600 == 300) {
            engine::ContextScope scope(g.session->engine().context());
            engine::Registry::Get<UI>()->SkinScreen.get()->Show(false);
        }
        // Frames that begin and end in play of this scene: a lost level's screens are not play.
        if (!playing || g.state() != State::Playing || g.session->world() != world) continue;
        ++playFrames;
        made += objects() > before ? objects() - before : 0;
    }
    EXPECT_GT(playFrames, 1000);
    EXPECT_GE(shots() - shotsBefore, 10) << "cubes were shot";
    EXPECT_EQ(made, 0u);
}

}  // namespace
