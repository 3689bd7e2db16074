// The real renderer drawing one small scene offscreen at every tier: the tiers differ in how they pay for
// the picture (a box with rounded lighting for the rounded cube at the low tier, the edge filter, fewer
// shadow taps), not in what it shows.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "engine/core/engine.hpp"
#include "engine/log/log.hpp"
#include "engine/render/quality.hpp"
#include "engine/render/render.hpp"
#include "support/offscreen_gl.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using engine::MeshKind;
using engine::render::Quality;

constexpr glm::ivec2 Size{320, 320};

struct Rgb {
    float r = 0, g = 0, b = 0;
};

// The mean colour of a small square around a pixel (rows from the top).
Rgb meanAround(const std::vector<uint8_t>& rgb, int x, int y, int half = 3) {
    Rgb sum;
    int n = 0;
    for (int yy = y - half; yy <= y + half; ++yy)
        for (int xx = x - half; xx <= x + half; ++xx) {
            const uint8_t* p = &rgb[(size_t(yy) * size_t(Size.x) + size_t(xx)) * 3];
            sum.r += p[0], sum.g += p[1], sum.b += p[2];
            ++n;
        }
    return {sum.r / float(n), sum.g / float(n), sum.b / float(n)};
}

float distance(const Rgb& a, const Rgb& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

engine::MeshRenderer& mesh(engine::Engine& e, MeshKind kind, glm::vec3 at, glm::vec3 scale, glm::vec4 color) {
    engine::GameObject& go = e.objects().create("Mesh");
    go.transform().localPosition = at;
    go.transform().localScale = scale;
    auto& m = go.add<engine::MeshRenderer>();
    m.mesh = kind;
    m.color = color;
    return m;
}

TEST(RendererTiers, EveryTierShowsTheSameSceneAndSeeThroughMeshesOverIt) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();  // Mesa keeps allocations for the whole process
#endif
    offscreen::Egl egl;
    std::string why;
    if (!egl.open(why)) GTEST_SKIP() << "no offscreen GL: " << why;
    engine::log::setQuiet(true);
    auto owned = std::make_unique<offscreen::Backend>(Size);
    if (!owned->init(why)) GTEST_SKIP() << "no offscreen GL: " << why;
    offscreen::Backend& backend = *owned;
    {
        engine::Engine e({OXBRINE_TEST_ASSETS_DIR, 7}, std::move(owned));
        engine::GameObject& cam = e.objects().create("Camera");
        cam.transform().localPosition = {0, 6, 6};
        cam.transform().setForward(glm::vec3(0, 6, 6));  // looks at the origin along its -z
        cam.add<engine::Camera>();
        engine::GameObject& sun = e.objects().create("Light");
        sun.transform().setForward(glm::vec3(0.35f, -1.0f, -0.45f));
        sun.add<engine::Light>();
        auto& floor = mesh(e, MeshKind::Cube, {0, -0.5f, 0}, {12, 1, 12}, {0.93f, 0.91f, 0.88f, 1});
        floor.castShadow = false;
        floor.pattern = 0.05f;
        mesh(e, MeshKind::RoundedCube, {-1.5f, 0.5f, 0}, glm::vec3(1.6f), {0.95f, 0.3f, 0.4f, 1});
        // Half see-through, over the bare floor.
        mesh(e, MeshKind::Sphere, {1.8f, 0.5f, 0.5f}, glm::vec3(1.4f), {0.1f, 0.4f, 1.0f, 0.5f}).castShadow =
            false;
        backend.drawing = true;

        // Where each thing lies on screen: found by drawing with and without it would be brittle, so
        // the points are read off the projection.
        engine::Camera* camera = engine::Camera::main();
        ASSERT_NE(camera, nullptr);
        auto screen = [&](glm::vec3 p) {
            const float aspect = float(Size.x) / float(Size.y);
            glm::vec4 c = camera->projectionMatrix(aspect) * camera->viewMatrix() * glm::vec4(p, 1.0f);
            c /= c.w;
            return glm::ivec2(int((c.x * 0.5f + 0.5f) * float(Size.x)),
                              int((0.5f - c.y * 0.5f) * float(Size.y)));
        };
        const glm::ivec2 cubeTop = screen({-1.5f, 1.3f, 0.0f});
        const glm::ivec2 sphere = screen({1.8f, 0.5f, 1.2f});
        const glm::ivec2 bareFloor = screen({0.0f, 0.0f, 3.0f});
        const glm::ivec2 sky{Size.x / 2, 4};

        std::array<std::array<Rgb, 4>, 3> seen;
        const std::array tiers{Quality::Low, Quality::Medium, Quality::High};
        for (size_t t = 0; t < tiers.size(); ++t) {
            backend.renderer.setQuality(tiers[t]);
            for (int i = 0; i < 3; ++i) e.runFrame();
            std::vector<uint8_t> rgb;
            int w = 0, h = 0;
            ASSERT_TRUE(backend.renderer.readLastFrame(rgb, w, h));
            ASSERT_EQ(glm::ivec2(w, h), Size);
            seen[t] = {meanAround(rgb, cubeTop.x, cubeTop.y), meanAround(rgb, sphere.x, sphere.y),
                       meanAround(rgb, bareFloor.x, bareFloor.y), meanAround(rgb, sky.x, sky.y)};
        }
        for (size_t t = 0; t < tiers.size(); ++t) {
            const auto& [cube, glass, ground, air] = seen[t];
            const std::string tier(engine::render::qualityName(tiers[t]));
            EXPECT_GT(cube.r, cube.g + 60) << tier << ": the rounded cube's top is red";
            EXPECT_GT(ground.r, 170) << tier << ": the floor is pale";
            // The see-through sphere tints the floor behind it blue without hiding it.
            EXPECT_GT(glass.b, glass.r + 40) << tier;
            EXPECT_GT(glass.r, 40) << tier << ": the floor shows through";
            EXPECT_GT(air.b, air.r) << tier << ": the sky is blue";
            // Same scene, same light: the tiers agree on every colour within a small margin.
            for (size_t k = 0; k < 4; ++k)
                EXPECT_LT(distance(seen[t][k], seen[2][k]), 24.0f) << tier << " point " << k;
        }
    }
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
}

}  // namespace
