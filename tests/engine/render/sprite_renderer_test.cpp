// Atlas pictures in the scene: one quad in the object's local x-y plane, facing the viewer like a label.
#include <gtest/gtest.h>

#include "engine/render/scene_quads.hpp"
#include "render_scene.hpp"

namespace {

TEST(SpriteRenderer, APictureFacingTheViewerIsOneQuadOfItsSizeAndOthersMakeNone) {
    auto e = rendertest::headlessEngine();
    engine::render::SpriteAtlas atlas;
    atlas.build();
    auto& picture = e->objects().create("Picture").add<engine::SpriteRenderer>();
    picture.sprite = "bomb";
    picture.size = 0.8f;
    struct Case {
        const char* sprite;
        glm::vec3 viewer;
        size_t quads;
    } cases[] = {
        {"bomb", {0, 0, 5}, 1}, {"bomb", {0, 0, -5}, 0}, {"rounded", {0, 0, 5}, 0}, {"", {0, 0, 5}, 0}};
    for (const Case& c : cases) {
        picture.sprite = c.sprite;
        engine::render::QuadBatch batch;
        engine::render::buildSprites(batch, atlas, &c.viewer);
        ASSERT_EQ(batch.quadCount(), c.quads) << c.sprite << " from z " << c.viewer.z;
        if (c.quads == 0) continue;
        const auto& v = batch.vertices();
        EXPECT_NEAR(v[1].position.x - v[0].position.x, 0.8f, 1e-5f);
        EXPECT_NEAR(v[0].position.y - v[3].position.y, 0.8f, 1e-5f);
        // The picture's top left texel at the top left corner, as glyphs are laid.
        EXPECT_EQ(v[0].uv, atlas.find("bomb").uvMin);
    }
    picture.gameObject().setActive(false);
    engine::render::QuadBatch hidden;
    const glm::vec3 front(0, 0, 5);
    picture.sprite = "bomb";
    engine::render::buildSprites(hidden, atlas, &front);
    EXPECT_EQ(hidden.quadCount(), 0u);
}

}  // namespace
