// The trail's point history and its self-destruction once faded.
#include <gtest/gtest.h>

#include "render_scene.hpp"

namespace {

using engine::TrailRenderer;

TEST(TrailRenderer, RecordsPointsOnlyWhileMovingAndDropsOldOnes) {
    auto e = rendertest::headlessEngine(0.05f);
    engine::GameObject& go = e->objects().create("Trail");
    auto& trail = go.add<TrailRenderer>();
    trail.time = 0.2f;
    for (int i = 0; i < 4; ++i) {
        go.transform().localPosition.x = float(i);
        e->runFrame();
    }
    EXPECT_EQ(trail.pointCount(), 4);
    const auto& newest =
        trail.history()[size_t((trail.firstPoint() + trail.pointCount() - 1) % TrailRenderer::MaxPoints)];
    EXPECT_EQ(newest.position, glm::vec3(3, 0, 0));
    // Standing still adds nothing; points older than `time` go.
    rendertest::frames(*e, 2);
    EXPECT_LT(trail.pointCount(), 4);
    rendertest::frames(*e, 6);
    EXPECT_EQ(trail.pointCount(), 0);
    EXPECT_FALSE(go.destroying());  // no autodestruct
}

TEST(TrailRenderer, TheRingKeepsTheNewestPointsWhenFull) {
    auto e = rendertest::headlessEngine(0.001f);
    engine::GameObject& go = e->objects().create("Trail");
    auto& trail = go.add<TrailRenderer>();
    trail.time = 10.0f;
    for (int i = 0; i < TrailRenderer::MaxPoints + 10; ++i) {
        go.transform().localPosition.z = float(i);
        e->runFrame();
    }
    ASSERT_EQ(trail.pointCount(), TrailRenderer::MaxPoints);
    EXPECT_EQ(trail.history()[size_t(trail.firstPoint())].position.z, 10.0f);
}

TEST(TrailRenderer, AutodestructDestroysTheObjectOnceTheRibbonHasFaded) {
    auto e = rendertest::headlessEngine(0.05f);
    engine::GameObject& go = e->objects().create("Trail");
    auto& trail = go.add<TrailRenderer>();
    trail.time = 0.3f;
    trail.autodestruct = true;
    const engine::ObjectHandle h = go.handle();
    for (int i = 0; i < 5; ++i) {
        go.transform().localPosition.y = float(i);
        e->runFrame();
    }
    EXPECT_TRUE(h.alive());
    // Stopped: the points age out, then the object goes, in the frame whose time finds them all aged
    // out (what a holder that wants to keep the object reads beforehand).
    for (int i = 0; i < 12 && h.alive(); ++i) {
        const bool predicted = trail.agedOut(e->clock().time + double(e->clock().deltaTime));
        e->runFrame();
        EXPECT_EQ(!h.alive(), predicted) << "frame " << i;
    }
    EXPECT_FALSE(h.alive());
}

TEST(TrailRenderer, ClearForgetsThePointsAndTheEmission) {
    auto e = rendertest::headlessEngine(0.05f);
    engine::GameObject& go = e->objects().create("Trail");
    auto& trail = go.add<TrailRenderer>();
    trail.autodestruct = true;
    e->runFrame();
    EXPECT_EQ(trail.pointCount(), 1);
    trail.clear();
    EXPECT_EQ(trail.pointCount(), 0);
    go.setActive(false);  // inactive trails neither record nor destroy themselves
    rendertest::frames(*e, 20);
    EXPECT_TRUE(go.handle().alive());
}

}  // namespace
