// Cubes that leave play are kept and come back as the next cube of their template, looking and acting
// as a new one; while kept, nothing in the game sees them.
#include "game/cubes/cube_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "app/autoplayer.hpp"
#include "engine/physics/physics.hpp"
#include "engine/registry/registry.hpp"
#include "engine/scene/object_store.hpp"
#include "game/core/helper.hpp"
#include "game/core/run_stats.hpp"
#include "game/cubes/spawn_zone.hpp"
#include "game/persistence/progress.hpp"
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

// Cube roots made ahead and not used yet: hidden, never started, so without an entity.
std::vector<engine::GameObject*> waitingCubes(oxtest::Game& g) {
    std::vector<engine::GameObject*> out;
    for (engine::GameObject* root : g.session->engine().objects().roots())
        if (CubeView* view = root->get<CubeView>(); view && !root->activeSelf() && !view->Entity.alive())
            out.push_back(root);
    return out;
}

std::string bitsOf(const float* v, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        uint32_t u;
        std::memcpy(&u, &v[i], sizeof u);
        out += std::to_string(u) + " ";
    }
    return out;
}

// What is left of a game after some autoplayed frames, bit for bit: the field cubes, in the order of
// their entities, with their numbers and poses, and the game's figures.
std::vector<std::string> playedOut(uint64_t seed, bool madeAhead, int frames) {
    oxtest::Game g(seed);
    g.session->engine().setPointerSource(oxbrine::app::AutoPlayer(seed));
    g.startLevel();
    const std::vector<engine::GameObject*> waiting = waitingCubes(g);
    EXPECT_GE(waiting.size(), 100u) << "the field's capacity waits made ahead";
    // The other game makes every cube when it is needed, as a pool that was never filled does.
    if (!madeAhead)
        for (engine::GameObject* cube : waiting) engine::destroy(*cube);
    g.frames(frames);
    engine::ContextScope scope(g.session->engine().context());
    std::vector<std::string> out;
    for (ecs::Entity e : g.cubes(false)) {
        const engine::Transform* t = g.world().get<TransformRef>(e).get();
        if (!t) continue;
        const glm::vec3 p = t->position();
        const glm::quat q = t->rotation();
        out.push_back(std::to_string(g.numberOf(e)) + " at " + bitsOf(&p.x, 3) + bitsOf(&q.x, 4));
    }
    const RunStats& stats = RunStats::Get();
    out.push_back("shots " + std::to_string(stats.Shots) + " merges " + std::to_string(stats.Merges) +
                  " score " + std::to_string(Progress::CurrentScore()));
    if (madeAhead) {
        EXPECT_LT(waitingCubes(g).size(), waiting.size()) << "cubes made ahead came into play";
    }
    return out;
}

class CubePoolAhead : public testing::TestWithParam<uint64_t> {};

// Cubes made ahead stay out of the physics world and the frame's order until shot, so a seed plays the
// game it played when every cube was made as it was shot.
TEST_P(CubePoolAhead, CubesMadeAheadPlayTheGameOfCubesMadeWhenNeeded) {
    const std::vector<std::string> ahead = playedOut(GetParam(), true, 2400);
    const std::vector<std::string> whenNeeded = playedOut(GetParam(), false, 2400);
    ASSERT_GE(ahead.size(), 4u) << "cubes were shot";
    for (size_t i = 0; i < std::min(ahead.size(), whenNeeded.size()); ++i)
        ASSERT_EQ(ahead[i], whenNeeded[i]) << "entry " << i;
    EXPECT_EQ(ahead.size(), whenNeeded.size());
}

INSTANTIATE_TEST_SUITE_P(Seeds, CubePoolAhead, testing::Values(1u, 3u, 11u));

// What play needs is made with the scene: after a reload, shots, merges and an opened skin screen make
// no scene object (each made one allocates), cubes included.
TEST(CubePoolFill, PlayAfterASceneReloadMakesNoSceneObject) {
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

    const auto objects = [&] { return g.session->engine().objects().objectCount(); };
    const auto shots = [&] {
        engine::ContextScope scope(g.session->engine().context());
        return RunStats::Get().Shots;
    };
    const int64_t shotsBefore = shots();
    const size_t waitingBefore = waitingCubes(g).size();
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
    EXPECT_LT(waitingCubes(g).size(), waitingBefore) << "cubes made ahead came into play";
    EXPECT_EQ(made, 0u);
}

}  // namespace
