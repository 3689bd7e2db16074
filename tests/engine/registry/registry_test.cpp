// The instance registry: one slot per type, owned plain instances, and components that die with their object.
#include "engine/registry/registry.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.hpp"
#include "support/engine_support.hpp"

namespace {

using namespace engine;

struct Settings {
    int volume = 3;
};
struct Other {
    std::string name = "other";
};
// Deriving from Component is what makes the registry treat this type differently from the plain
// structs above: it is never created on demand and is tied to the life of its object.
struct Service : Component {
    int calls = 0;
};

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { engine_ = coretest::makeEngine(dir_.path()); }
    // The engine is ended here, while the scratch directory it was made with still exists.
    void TearDown() override { engine_.reset(); }
    coretest::ScratchDir dir_;
    std::unique_ptr<Engine> engine_;
};

TEST_F(RegistryTest, EmptySlotReadsAsNull) {
    EXPECT_EQ(Registry::Get<Settings>(), nullptr);
    EXPECT_EQ(Registry::Get<Settings>(false), nullptr);
    EXPECT_EQ(Registry::Get<Service>(), nullptr);
}

TEST_F(RegistryTest, CreateIfMissingMakesOneDefaultInstanceAndKeepsIt) {
    Settings* made = Registry::Get<Settings>(true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->volume, 3);
    EXPECT_EQ(Registry::Get<Settings>(), made);
    EXPECT_EQ(Registry::Get<Settings>(true), made);
    EXPECT_EQ(Registry::Get<Other>(), nullptr) << "one slot per type";
}

TEST_F(RegistryTest, SetReplacesTheSlotAndNullEmptiesIt) {
    Settings mine;
    Registry::Get<Settings>(true);
    // This replaces an instance the registry made itself with one on the test's stack. The
    // registry may free only what it created, never a pointer it was handed.
    Registry::Set<Settings>(&mine);
    EXPECT_EQ(Registry::Get<Settings>(), &mine);
    Settings other;
    Registry::Set(&other);
    EXPECT_EQ(Registry::Get<Settings>(), &other);
    Registry::Set<Settings>(nullptr);
    EXPECT_EQ(Registry::Get<Settings>(), nullptr);
    Settings* fresh = Registry::Get<Settings>(true);
    EXPECT_NE(fresh, nullptr);
    // The local object is still in scope, so its address cannot have been reused and a match would
    // mean that the emptied slot had kept it.
    EXPECT_NE(fresh, &other);
}

TEST_F(RegistryTest, ComponentsAreNeverCreatedByTheRegistry) {
    EXPECT_EQ(Registry::Get<Service>(true), nullptr);
    EXPECT_EQ(Registry::Get<Service>(), nullptr);
}

TEST_F(RegistryTest, ComponentCountsAsAbsentOnceItsObjectIsDestroyed) {
    GameObject& go = engine_->objects().create("services");
    Service& s = go.add<Service>();
    Registry::Set(&s);
    EXPECT_EQ(Registry::Get<Service>(), &s);

    destroy(go);
    // destroy only marks the object; the removal happens in runFrame, and until then the slot must
    // still return the component.
    EXPECT_EQ(Registry::Get<Service>(), &s) << "still there until the end of the frame";
    engine_->runFrame();
    EXPECT_EQ(Registry::Get<Service>(), nullptr);
    EXPECT_EQ(Registry::Get<Service>(true), nullptr);

    // A new object in the freed slot is not the registered one.
    engine_->objects().create("newcomer").add<Service>();
    EXPECT_EQ(Registry::Get<Service>(), nullptr);
}

TEST_F(RegistryTest, ComponentOfAnEndedEngineCountsAsAbsentInTheNextOne) {
    Registry::Set(&engine_->objects().create("services").add<Service>());
    engine_.reset();
    engine_ = coretest::makeEngine(dir_.path());
    // The new engine builds the same object as the old one did, so it may well land in the same
    // place. The registration must not pass to it on the strength of a matching position alone.
    engine_->objects().create("services").add<Service>();
    EXPECT_EQ(Registry::Get<Service>(), nullptr);
}

}  // namespace
