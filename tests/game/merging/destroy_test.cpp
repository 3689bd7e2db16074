// Removing marked cubes: a label per cube where it stood, the objects gone, and one field save.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "game/merging/merge_effect.hpp"
#include "support/harness.hpp"

using namespace Oxbrine;

namespace {

// ASSERT inside a helper leaves the helper only, not the test that called it.
void startWithField(oxtest::Game& g, std::vector<CubeDesc> cubes) {
    FieldState field;
    field.Cubes = std::move(cubes);
    field.CurrentCube = {CubeType::None, 2, {}, {}};
    Progress::SetFieldState(field);
    g.startLevel();
    ASSERT_EQ(g.cubes().size(), field.Cubes.size());
    // The cubes settle first, so that a position read just before a frame still holds for the
    // label made in that frame.
    g.framesFor(0.5);
}

std::vector<MergeEffect*> mergeEffects(oxtest::Game& g) {
    std::vector<MergeEffect*> out;
    g.session->engine().objects().forEachComponent([&](engine::Component& c) {
        // Retired effects are left out because finished popups are kept in the scene for reuse and
        // would otherwise be counted as visible.
        if (auto* fx = dynamic_cast<MergeEffect*>(&c); fx && !fx->Retired() && !c.gameObject().destroying())
            out.push_back(fx);
    });
    return out;
}

// A saved field that no real save would write, to tell whether a save happened.
FieldState marker() {
    FieldState f;
    f.Cubes = {{CubeType::None, 1024, {0.0f, 0.5f, 0.0f}, {}}};
    f.CurrentCube = {CubeType::None, 1024, {}, {}};
    return f;
}
bool markerStillSaved() {
    const FieldState f = Progress::GetFieldState();
    return f.Cubes.size() == 1 && f.Cubes[0].Number == 1024;
}

}  // namespace

TEST(CubeDestruction, ABombAndThreeCubesLeaveFourLabelsAndOneSaveAndNoScore) {
    oxtest::Game g;
    // The loop below marks the first four, bomb included, and the 16 stays unmarked. It is the one
    // cube the save should contain.
    startWithField(g, {{CubeType::None, 2, {-1.5f, 0.5f, 3.0f}, {}},
                       {CubeType::None, 4, {0.0f, 0.5f, 3.0f}, {}},
                       {CubeType::Bomb, -1, {0.0f, 0.5f, 4.5f}, {}},
                       {CubeType::None, 8, {1.5f, 0.5f, 3.0f}, {}},
                       {CubeType::None, 16, {-3.5f, 0.5f, 7.0f}, {}}});
    Progress::SetCurrentScore(70);
    const auto field = g.cubes();
    struct Expected {
        std::string text;
        glm::vec4 colour;
        glm::vec3 at;
        engine::ObjectHandle object;
    };
    std::vector<Expected> expected;
    // All this is recorded before the frame, because the entities and their objects are gone after
    // it. A 4 gives "+4" in the colour of its number; the bomb, whose number is -1, gives "+100"
    // in black.
    for (size_t i = 0; i < 4; ++i) {
        const ecs::Entity e = field[i];
        const bool bomb = g.world().has<Bomb>(e);
        const int32_t n = g.numberOf(e);
        expected.push_back(
            {bomb ? "+100" : "+" + std::to_string(n), bomb ? glm::vec4(0, 0, 0, 1) : g.rt()->GetColor(n),
             g.world().get<TransformRef>(e).get()->position(), g.world().get<TransformRef>(e).value});
        g.world().get<Destroy>(e);
    }
    // The marker goes in after the marks and right before the frame, so whatever replaces it was
    // saved by the removal itself.
    Progress::SetFieldState(marker());

    g.frame();
    for (size_t i = 0; i < 4; ++i) EXPECT_FALSE(field[i].alive());
    for (const Expected& x : expected) EXPECT_FALSE(x.object.alive()) << x.text;
    EXPECT_TRUE(field[4].alive()) << "an unmarked cube stays";

    const auto effects = mergeEffects(g);
    ASSERT_EQ(effects.size(), 4u);
    for (const Expected& x : expected) {
        // Labels are matched by place, within a thousandth of a unit, so the test does not depend
        // on the order in which they were made.
        const auto it = std::find_if(effects.begin(), effects.end(), [&](MergeEffect* fx) {
            return glm::distance(fx->transform().position(), x.at) < 1e-3f;
        });
        ASSERT_NE(it, effects.end()) << "a label where " << x.text << " stood";
        MergeEffect& fx = **it;
        EXPECT_EQ(fx.Label->text, x.text);
        EXPECT_EQ(fx.TargetTransform, g.camera().gameObject().handle());
        const glm::vec4 tint = fx.ParticleSystems.front()->main.startColor.colorMin;
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(tint[k], x.colour[k], 1e-4f) << x.text;
    }

    EXPECT_FALSE(markerStillSaved()) << "the field was saved";
    const FieldState saved = Progress::GetFieldState();
    ASSERT_EQ(saved.Cubes.size(), 1u);
    EXPECT_EQ(saved.Cubes[0].Number, 16);
    // The labels read +2, +4, +100 and +8, yet the score stays at the 70 set above: removal shows
    // numbers but awards nothing.
    EXPECT_EQ(Progress::CurrentScore(), 70);
}

TEST(CubeDestruction, AFrameWithoutMarkedCubesSavesNothing) {
    oxtest::Game g;
    startWithField(g, {{CubeType::None, 2, {-1.5f, 0.5f, 3.0f}, {}}});
    // A Destroy on an entity that is not a whole cube is dropped without a label or a save.
    const ecs::Entity stray = g.world().create();
    g.world().get<Destroy>(stray);
    // Written after the stray mark and before the frames, so a save in any of the three would
    // replace it.
    Progress::SetFieldState(marker());
    g.frames(3);
    EXPECT_TRUE(markerStillSaved());
    EXPECT_TRUE(mergeEffects(g).empty());
    EXPECT_FALSE(stray.alive()) << "the mark alone made the entity; dropping it ends it";
}
