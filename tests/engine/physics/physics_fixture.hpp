// Shared setup for the physics tests: a headless engine that runs exactly one physics step per frame.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/log/log.hpp"
#include "engine/physics/physics.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/platform/backend.hpp"
#include "engine/scene/game_object.hpp"

namespace physics_test {

// Counts every physics callback its object receives and keeps the latest records.
class Recorder : public engine::Component {
public:
    int contactBegins = 0;
    int contactPersists = 0;
    int triggerBegins = 0;
    int triggerPersists = 0;
    // Written by the contact callbacks only; a trigger callback leaves the previous record in
    // place.
    engine::Collision lastCollision;
    // Null until the first callback. It does not own the collider, so it must not be followed once
    // that collider is destroyed.
    engine::Collider* lastOther = nullptr;
    // Names in the order the contacts began, with repeats. They are copies, so they stay readable
    // after the other object is gone.
    std::vector<std::string> othersBegun;
    // Optional hook that runs last in onContactBegin, so it already sees the new counts and
    // records.
    std::function<void(const engine::Collision&)> onBegin;

    void onContactBegin(const engine::Collision& c) override {
        ++contactBegins;
        lastCollision = c;
        lastOther = c.collider.get();
        // The collision may carry no collider; it still counts as a begin but adds no name.
        if (lastOther) othersBegun.push_back(lastOther->gameObject().name);
        if (onBegin) onBegin(c);
    }
    void onContactPersist(const engine::Collision& c) override {
        ++contactPersists;
        lastCollision = c;
        lastOther = c.collider.get();
    }
    void onTriggerBegin(engine::Collider& other) override {
        ++triggerBegins;
        lastOther = &other;
    }
    void onTriggerPersist(engine::Collider& other) override {
        ++triggerPersists;
        lastOther = &other;
    }
    int total() const { return contactBegins + contactPersists + triggerBegins + triggerPersists; }
};

// GoogleTest builds a new fixture for each test, so the engine, its objects and the layer matrix
// start fresh.
class PhysicsTest : public ::testing::Test {
protected:
    PhysicsTest() { engine::log::setQuiet(true); }
    ~PhysicsTest() override {
        // The listener writes to errors_, which is destroyed before eng because it is declared
        // after it. Removing the listener here keeps late log lines away from a dead member.
        engine::log::setListener(nullptr);
        engine::log::setQuiet(false);
    }

    engine::PhysicsWorld& world() { return eng.physics(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) eng.runFrame();
    }

    // The position is local: with a parent it is an offset from that parent, without one it is the
    // world position.
    engine::GameObject& object(const std::string& name, glm::vec3 position,
                               engine::GameObject* parent = nullptr) {
        engine::GameObject& go = eng.objects().create(name, parent);
        go.transform().localPosition = position;
        return go;
    }
    // A static box (no body).
    engine::GameObject& wall(const std::string& name, glm::vec3 position, glm::vec3 size) {
        engine::GameObject& go = object(name, position);
        go.add<engine::BoxCollider>().size = size;
        return go;
    }
    // The top face is at -0.5 + 0.5 = 0, so a unit cube rests at y 0.5. Each call creates another
    // floor.
    engine::GameObject& floor() { return wall("floor", {0, -0.5f, 0}, {40, 1, 40}); }
    // A dynamic box with its collider on the same object.
    engine::GameObject& box(const std::string& name, glm::vec3 position, glm::vec3 size = glm::vec3(1.0f)) {
        engine::GameObject& go = object(name, position);
        go.add<engine::BoxCollider>().size = size;
        go.add<engine::RigidBody>();
        return go;
    }
    // The object must have a RigidBody, since the pointer is followed unchecked.
    static engine::RigidBody& body(engine::GameObject& go) { return *go.get<engine::RigidBody>(); }

    // Counts error lines logged from now on.
    int* countErrors() {
        // Calling this again starts over from zero. The returned pointer is to the live counter,
        // so it can be read after later frames.
        errors_ = 0;
        engine::log::setListener([this](engine::log::Level level, std::string_view) {
            if (level == engine::log::Level::Error) ++errors_;
        });
        return &errors_;
    }

    // The backend's frame time equals the physics step, which is what makes frames(n) advance
    // exactly n steps.
    engine::Engine eng{engine::EngineConfig{},
                       std::make_unique<engine::HeadlessBackend>(engine::PhysicsWorld::FixedStep)};

private:
    int errors_ = 0;
};

}  // namespace physics_test
