// An object made ahead waits out of everything a frame or a physics step walks, and once used the game
// goes on exactly as if it had been made at that moment: same Bullet world, same step order, same ids.
#include "engine/scene/made_ahead.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/log/log.hpp"
#include "engine/physics/physics.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/platform/backend.hpp"
#include "engine/scene/content.hpp"
#include "engine/scene/game_object.hpp"
#include "engine/scene/object_store.hpp"

namespace {

using namespace engine;

// Notes its start, updates and contact begins (with whom) in one log shared by every object.
std::vector<std::string>* g_log = nullptr;

class Tick : public Component {
public:
    void start() override { note("start"); }
    void update() override { note("update"); }
    void onContactBegin(const Collision& c) override {
        note("begins with " + (c.collider.get() ? c.collider->gameObject().name : std::string("?")));
    }

private:
    void note(const std::string& what) {
        if (g_log) g_log->push_back(gameObject().name + " " + what);
    }
};

// A body of two colliders, the second on a child, so the order the parts join in decides the body's
// compound.
constexpr const char* kCrate = R"({
    "name": "Crate",
    "components": [{"type": "MadeAheadTick"}, {"type": "RigidBody", "mass": 1.0},
                   {"type": "BoxCollider", "size": [1, 1, 1]}],
    "children": [{"name": "Knob", "position": [0, 0.6, 0],
                  "components": [{"type": "SphereCollider", "radius": 0.3}, {"type": "MadeAheadTick"}]}]})";

struct Use {
    int frame;
    glm::vec3 at;
    glm::vec3 eulerDegrees;
};
// Dropped one after another onto a pile, some before the one below has settled.
constexpr Use kUses[] = {{5, {0.2f, 4.0f, 0.1f}, {10, 20, 30}},
                         {12, {-0.3f, 5.0f, 0.2f}, {0, 45, 0}},
                         {13, {0.4f, 6.5f, -0.3f}, {30, 0, 15}},
                         {40, {0.0f, 4.0f, 0.0f}, {5, 5, 5}}};

// A headless engine of one physics step a frame, with a floor and a pile of boxes.
class Scene {
public:
    Scene() {
        log::setQuiet(true);
        registerPhysicsComponents();
        ComponentTypes::add<Tick>("MadeAheadTick");
        g_log = &notes;
        box("floor", {0, -0.5f, 0}, {40, 1, 40}, false);
    }
    ~Scene() { g_log = nullptr; }

    GameObject& box(const std::string& name, glm::vec3 at, glm::vec3 size, bool dynamic) {
        GameObject& go = eng.objects().create(name);
        go.transform().localPosition = at;
        go.add<BoxCollider>().size = size;
        if (dynamic) go.add<RigidBody>();
        return go;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) eng.runFrame();
    }
    PhysicsWorld& world() { return eng.physics(); }

    // The crates made ahead (before the pile, the furthest from where they would be made) or made when
    // used; what was logged and where every body was, frame by frame.
    std::vector<std::string> play(bool ahead) {
        std::vector<GameObject*> waiting;
        if (ahead)
            for (size_t i = 0; i < std::size(kUses); ++i) waiting.push_back(&MadeAhead::make(crate));
        const int objects = world().objectCount();
        std::vector<GameObject*> bodies;
        for (int i = 0; i < 6; ++i) {
            GameObject& b = box("box" + std::to_string(i), {0.3f * float(i % 2), 0.5f + 1.05f * float(i), 0},
                                glm::vec3(1.0f), true);
            b.add<Tick>();
            bodies.push_back(&b);
        }
        if (ahead) {
            EXPECT_EQ(world().objectCount(), objects + 6) << "the crates made ahead are not in it";
        }
        for (int f = 0; f < 120; ++f) {
            for (size_t i = 0; i < std::size(kUses); ++i) {
                if (kUses[i].frame != f) continue;
                const glm::quat rotation = quatFromEuler(kUses[i].eulerDegrees);
                GameObject* c;
                if (ahead) {
                    c = waiting[i];
                    EXPECT_FALSE(c->activeSelf());
                    MadeAhead::use(*c, kUses[i].at, rotation);
                } else {
                    c = &crate.instantiate(kUses[i].at, rotation);
                }
                c->name = "crate" + std::to_string(i);
                bodies.push_back(c);
                c->get<RigidBody>()->setVelocity({0, -2, 0});
            }
            frames(1);
            notes.push_back("objects " + std::to_string(world().objectCount()));
            for (GameObject* b : bodies)
                notes.push_back(b->name + " at " + bits(b->transform().position()) + " " +
                                bits(glm::eulerAngles(b->transform().rotation())));
        }
        return notes;
    }

    static std::string bits(const glm::vec3& v) {
        uint32_t u[3];
        std::memcpy(u, &v, sizeof u);
        return std::to_string(u[0]) + "," + std::to_string(u[1]) + "," + std::to_string(u[2]);
    }

    Engine eng{EngineConfig{}, std::make_unique<HeadlessBackend>(PhysicsWorld::FixedStep)};
    ContextScope scope{eng.context()};
    const Prefab crate{eng.assets(), "crate", Json::parse(kCrate)};
    std::vector<std::string> notes;
};

TEST(MadeAhead, AnObjectMadeAheadWaitsOutOfTheWorldAndTheFrame) {
    Scene s;
    s.frames(1);
    const int objects = s.world().objectCount();
    GameObject& c = MadeAhead::make(s.crate);
    EXPECT_FALSE(c.activeSelf());
    EXPECT_EQ(s.world().objectCount(), objects);
    s.frames(10);
    EXPECT_TRUE(s.notes.empty()) << s.notes.front();
    Collider* found[4] = {};
    const int n = s.world().overlapSphere(c.transform().position(), 1.0f, found, 4);
    for (int i = 0; i < n; ++i) EXPECT_EQ(found[i]->gameObject().name, "floor");

    MadeAhead::use(c, {0, 2, 0}, glm::quat(1, 0, 0, 0));
    EXPECT_EQ(s.world().objectCount(), objects + 1) << "in the world at once, as one instantiated now";
    s.frames(60);
    EXPECT_LT(c.transform().position().y, 1.5f) << "falls";
    EXPECT_GT(c.transform().position().y, 0.4f) << "onto the floor";
    ASSERT_FALSE(s.notes.empty());
    EXPECT_EQ(s.notes.front(), "Crate start");
}

TEST(MadeAhead, PlaysExactlyAsObjectsMadeWhenUsed) {
    std::vector<std::string> ahead, madeWhenUsed;
    {
        Scene s;
        ahead = s.play(true);
    }
    {
        Scene s;
        madeWhenUsed = s.play(false);
    }
    for (size_t i = 0; i < std::min(ahead.size(), madeWhenUsed.size()); ++i)
        ASSERT_EQ(ahead[i], madeWhenUsed[i]) << "entry " << i;
    EXPECT_EQ(ahead.size(), madeWhenUsed.size());
}

}  // namespace
