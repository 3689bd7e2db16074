// Content loading of the physics components, and physics objects that outlive a scene load.
#include <filesystem>
#include <fstream>

#include "engine/scene/content.hpp"
#include "engine/scene/object_store.hpp"
#include "physics_fixture.hpp"

namespace {

using namespace engine;
using physics_test::PhysicsTest;

class PhysicsContent : public PhysicsTest {
protected:
    // The types must be registered before the first build, because the loader finds components by
    // their "type" name.
    PhysicsContent() { registerPhysicsComponents(); }
    GameObject& build(const Json& j) { return *eng.assets().build({&j}, "test.json", nullptr).front(); }
};

TEST_F(PhysicsContent, LoadsEveryFieldOfBodiesAndColliders) {
    // The three sizes differ, so swapped axes would show. The flags are the opposite of how an
    // untouched body or collider behaves in the other tests.
    const Json j = Json::parse(R"({
        "name": "cube", "position": [0, 4, 0],
        "components": [
            {"type": "RigidBody", "mass": 3, "drag": 0.5, "angularDrag": 0.2, "isKinematic": true,
             "useGravity": false},
            {"type": "BoxCollider", "size": [1, 2, 3], "center": [0, 1, 0], "isTrigger": true,
             "friction": 0.1, "bounciness": 0.7}
        ],
        "children": [
            {"name": "ball", "components": [{"type": "SphereCollider", "radius": 0.25}]},
            {"name": "ramp", "components": [{"type": "WedgeCollider", "size": 2}]}
        ]
    })");
    GameObject& go = build(j);
    const RigidBody& rb = *go.get<RigidBody>();
    // Exact comparison works because a decimal such as 0.2 gives the same float as the literal
    // once it is narrowed.
    EXPECT_EQ(rb.mass, 3.0f);
    EXPECT_EQ(rb.drag, 0.5f);
    EXPECT_EQ(rb.angularDrag, 0.2f);
    EXPECT_TRUE(rb.isKinematic);
    EXPECT_FALSE(rb.useGravity);
    const BoxCollider& box = *go.get<BoxCollider>();
    EXPECT_EQ(box.size, glm::vec3(1, 2, 3));
    EXPECT_EQ(box.center, glm::vec3(0, 1, 0));
    EXPECT_TRUE(box.isTrigger);
    EXPECT_EQ(box.friction, 0.1f);
    EXPECT_EQ(box.bounciness, 0.7f);
    EXPECT_EQ(go.findChild("ball")->get<SphereCollider>()->radius, 0.25f);
    // A single number fills all three axes, while a list of two is refused in the next test.
    EXPECT_EQ(go.findChild("ramp")->get<WedgeCollider>()->size, glm::vec3(2));
    // The ball has no body of its own, so its collider belongs to the parent's. This already holds
    // before the first frame.
    EXPECT_EQ(go.findChild("ball")->get<SphereCollider>()->attachedBody(), &rb);

    frames(10);
    EXPECT_EQ(go.transform().position(), glm::vec3(0, 4, 0)) << "kinematic from the first step";
}

TEST_F(PhysicsContent, RejectsValuesThatMakeNoSense) {
    // Each text has one fault: a zero mass, a negative drag, a number for a flag, one flat axis, a
    // bounciness above the range, a negative radius and a vector that is too short.
    const char* bad[] = {
        R"({"components": [{"type": "RigidBody", "mass": 0}]})",
        R"({"components": [{"type": "RigidBody", "drag": -1}]})",
        R"({"components": [{"type": "RigidBody", "useGravity": 1}]})",
        R"({"components": [{"type": "BoxCollider", "size": [1, 0, 1]}]})",
        R"({"components": [{"type": "BoxCollider", "bounciness": 2}]})",
        R"({"components": [{"type": "SphereCollider", "radius": -1}]})",
        R"({"components": [{"type": "WedgeCollider", "size": [1, 1]}]})",
    };
    for (const char* text : bad) {
        const Json j = Json::parse(text);
        EXPECT_THROW(build(j), ContentError) << text;
    }
    // A step after the failed loads shows that whatever they left behind does not upset the world.
    frames(1);
}

TEST_F(PhysicsTest, PersistentBodiesCarryOnInTheNextScenesWorld) {
    const auto dir = std::filesystem::temp_directory_path() / "oxbrine_physics_scene";
    std::filesystem::create_directories(dir / "scenes");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the engine reads it.
    std::ofstream(dir / "scenes" / "empty.json") << R"({"objects": []})";
    // A second engine is needed because the fixture's own has no data directory with scenes. It
    // gets the same fixed frame time.
    Engine scenes(EngineConfig{dir.string()}, std::make_unique<HeadlessBackend>(PhysicsWorld::FixedStep));

    GameObject& keeper = scenes.objects().create("keeper");
    keeper.setPersistent(true);
    keeper.transform().localPosition = {0, 10, 0};
    keeper.add<BoxCollider>();
    keeper.add<RigidBody>();
    // This object is not persistent, so the load destroys it and the reference must not be used
    // afterwards.
    GameObject& left = scenes.objects().create("left");
    left.add<BoxCollider>();
    for (int i = 0; i < 10; ++i) scenes.runFrame();
    const float before = keeper.transform().position().y;
    ASSERT_LT(before, 10.0f);

    scenes.loadScene("empty");
    scenes.runFrame();
    // One object means that the keeper was carried over and the other collider was dropped.
    EXPECT_EQ(scenes.physics().objectCount(), 1);
    for (int i = 0; i < 10; ++i) scenes.runFrame();
    // Under a gravity near 9.81, ten steps from rest would cover only about 0.2 units, so half a
    // unit also needs the speed from before the load.
    EXPECT_LT(keeper.transform().position().y, before - 0.5f);
    std::filesystem::remove_all(dir);
}

}  // namespace
