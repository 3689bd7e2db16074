// The appearing animation: trigger names, growth with overshoot, and the end state.
#include <gtest/gtest.h>

#include "render_scene.hpp"

namespace {

// Drives an appearing animation through a headless engine with a fixed time step and reads the
// object's local scale after the frames. Setting the matching trigger applies the starting scale
// at once, and the frames that follow carry it past one and back. Other trigger names leave the
// scale alone, and the easing curve is also checked directly, without an engine.
TEST(Animator, TheMatchingTriggerGrowsTheObjectPastOneAndSettlesAtOne) {
    auto e = rendertest::headlessEngine(0.01f);
    engine::GameObject& cube = e->objects().create("Cube");
    auto& anim = cube.add<engine::Animator>();
    anim.duration = 0.3f;
    anim.from = 0.05f;
    rendertest::frames(*e, 1);
    anim.setTrigger("Appear");
    EXPECT_TRUE(anim.playing());
    EXPECT_NEAR(cube.transform().localScale.x, 0.05f, 1e-5f);
    float peak = 0.0f, previous = 0.0f;
    bool grewFirst = true;
    // Forty frames of 0.01 s make 0.4 s, which outlasts the 0.3 s duration, so the end state is
    // reached inside the loop.
    for (int i = 0; i < 40; ++i) {
        e->runFrame();
        const float s = cube.transform().localScale.x;
        EXPECT_FLOAT_EQ(s, cube.transform().localScale.y);
        // Falling back is allowed only after the peak has reached one, because the overshoot has
        // to come down again.
        if (peak < 1.0f && s < previous) grewFirst = false;
        peak = std::max(peak, s);
        previous = s;
    }
    EXPECT_TRUE(grewFirst);
    EXPECT_GT(peak, 1.02f);
    EXPECT_LT(peak, 1.2f);
    EXPECT_FALSE(anim.playing());
    EXPECT_EQ(cube.transform().localScale, glm::vec3(1.0f));
}

TEST(Animator, OtherTriggerNamesAreIgnored) {
    auto e = rendertest::headlessEngine();
    engine::GameObject& cube = e->objects().create("Cube");
    cube.transform().localScale = glm::vec3(0.7f);
    auto& anim = cube.add<engine::Animator>();
    // Matching is case-sensitive: "Appear" starts the animation in the test above with the trigger
    // field left at its default.
    anim.setTrigger("appear");
    anim.setTrigger("Disappear");
    rendertest::frames(*e, 3);
    EXPECT_FALSE(anim.playing());
    EXPECT_EQ(cube.transform().localScale, glm::vec3(0.7f));
}

TEST(Animator, EasedScaleStartsAtFromAndEndsAtOne) {
    engine::Animator anim;
    anim.from = 0.2f;
    EXPECT_FLOAT_EQ(anim.scaleAt(0.0f), 0.2f);
    EXPECT_FLOAT_EQ(anim.scaleAt(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(anim.scaleAt(2.0f), 1.0f);
}

}  // namespace
