// Particle bursts: counts, lifetimes, motion and start colours.
#include <gtest/gtest.h>

#include "render_scene.hpp"

namespace {

using engine::MinMaxColor;
using engine::ParticleSystem;

// Fires particle bursts in a headless engine and inspects the live particles directly. The
// engine's time step decides what a test can see: with a step of zero the particles stay as they
// were emitted, so starting values can be compared, while a step of 0.1 s lets them fall and
// expire. This helper places a system in the scene, and its burst comes with the first frame
// unless the test turns that off beforehand.
ParticleSystem& system(engine::Engine& e, glm::vec3 at = glm::vec3(0.0f)) {
    engine::GameObject& go = e.objects().create("Burst");
    go.transform().localPosition = at;
    return go.add<ParticleSystem>();
}

TEST(ParticleSystem, PlaysABurstOnStartAtItsPosition) {
    auto e = rendertest::headlessEngine(0.0f);
    ParticleSystem& ps = system(*e, {1, 2, 3});
    ps.burstCount = 17;
    e->runFrame();
    ASSERT_EQ(ps.particleCount(), 17);
    for (int i = 0; i < ps.particleCount(); ++i) {
        const auto& p = ps.particles()[size_t(i)];
        EXPECT_EQ(p.position, glm::vec3(1, 2, 3));
        const float speed = glm::length(p.velocity);
        // The speed is recomputed from the velocity's length, so it gets a small rounding margin
        // that the stored size does not need.
        EXPECT_GE(speed, ps.main.startSpeedMin - 1e-4f);
        EXPECT_LE(speed, ps.main.startSpeedMax + 1e-4f);
        EXPECT_GE(p.size, ps.main.startSizeMin);
        EXPECT_LE(p.size, ps.main.startSizeMax);
    }
}

TEST(ParticleSystem, NoBurstWithoutPlayOnStartAndBurstsAreCappedAtCapacity) {
    auto e = rendertest::headlessEngine(0.0f);
    ParticleSystem& ps = system(*e);
    ps.playOnStart = false;
    e->runFrame();
    EXPECT_EQ(ps.particleCount(), 0);
    ps.burstCount = 100;
    ps.play();
    // Two bursts of 100 ask for 200 particles; those beyond the capacity are dropped. No frame
    // runs in between, so play() emits at once.
    ps.play();
    EXPECT_EQ(ps.particleCount(), ParticleSystem::MaxParticles);
}

TEST(ParticleSystem, ParticlesFallAndDieAfterTheirLifetime) {
    auto e = rendertest::headlessEngine(0.1f);
    ParticleSystem& ps = system(*e);
    // Lies midway between four and five steps of 0.1 s, so rounding in the summed age can't change
    // the frame in which the particles die.
    ps.main.startLifetime = 0.45f;
    // With no starting speed, any movement comes from gravity alone.
    ps.main.startSpeedMin = ps.main.startSpeedMax = 0.0f;
    ps.main.gravity = 1.0f;
    e->runFrame();  // start: the burst
    e->runFrame();
    ASSERT_EQ(ps.particleCount(), ps.burstCount);
    EXPECT_LT(ps.particles()[0].position.y, 0.0f);
    EXPECT_LT(ps.particles()[0].velocity.y, 0.0f);
    rendertest::frames(*e, 2);
    EXPECT_EQ(ps.particleCount(), ps.burstCount);  // age 0.4
    // The fifth frame brings the age to 0.5, past the lifetime of 0.45.
    rendertest::frames(*e, 1);
    EXPECT_EQ(ps.particleCount(), 0);
}

TEST(ParticleSystem, StartColourFollowsItsMode) {
    // Neither colour is larger in all channels: red falls from 1 to 0.2 while green rises from 0.2
    // to 0.6. That is why the range check below sorts the bounds per channel.
    const glm::vec4 a(1.0f, 0.2f, 0.1f, 1.0f), b(0.2f, 0.6f, 0.9f, 0.5f);
    struct Case {
        MinMaxColor::Mode mode;
        const char* name;
    } cases[] = {{MinMaxColor::Mode::Color, "Color"},
                 {MinMaxColor::Mode::TwoColors, "TwoColors"},
                 {MinMaxColor::Mode::Gradient, "Gradient"},
                 {MinMaxColor::Mode::RandomColor, "RandomColor"}};
    for (const Case& c : cases) {
        auto e = rendertest::headlessEngine(0.0f);
        ParticleSystem& ps = system(*e);
        ps.burstCount = 64;
        ps.main.startColor = {c.mode, a, b};
        e->runFrame();
        ASSERT_EQ(ps.particleCount(), 64) << c.name;
        bool varied = false;
        for (int i = 0; i < ps.particleCount(); ++i) {
            const glm::vec4 col = ps.particles()[size_t(i)].color;
            switch (c.mode) {
                case MinMaxColor::Mode::Color:
                    EXPECT_EQ(col, a) << c.name;
                    break;
                case MinMaxColor::Mode::TwoColors:
                    for (int k = 0; k < 4; ++k) {
                        EXPECT_GE(col[k], std::min(a[k], b[k]) - 1e-6f) << c.name;
                        EXPECT_LE(col[k], std::max(a[k], b[k]) + 1e-6f) << c.name;
                    }
                    // One particle that differs from the first is enough to show that colours are
                    // drawn separately.
                    varied = varied || col != ps.particles()[0].color;
                    break;
                // Gradient and RandomColor ignore both colours and give opaque white.
                default:
                    EXPECT_EQ(col, glm::vec4(1.0f)) << c.name;
            }
        }
        if (c.mode == MinMaxColor::Mode::TwoColors) {
            EXPECT_TRUE(varied);
        }
    }
}

}  // namespace
