// A rendered frame of the real game, offscreen: with every mesh and the UI hidden only the labels are
// drawn, so the white of a number can be measured against the face it sits on.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/session.hpp"
#include "ecs/ecs.hpp"
#include "engine/log/log.hpp"
#include "engine/render/render.hpp"
#include "engine/render/scene_lists.hpp"
#include "engine/ui/ui.hpp"
#include "game/core/components.hpp"
#include "game/cubes/cube_view.hpp"
#include "support/harness.hpp"
#include "support/offscreen_gl.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using namespace Oxbrine;

constexpr glm::ivec2 Size{540, 960};

// Mesa keeps allocations for the whole process; they are not ours to report.
struct DriverAllocationsNotLeaks {
#if defined(__SANITIZE_ADDRESS__)
    DriverAllocationsNotLeaks() {
        __lsan_disable();
    }
    ~DriverAllocationsNotLeaks() {
        __lsan_enable();
    }
#endif
};

struct LabelCase {
    int number;
    float x, z;  // where the cube rests; z 7 is the back row, against the back wall
};

class CubeLabelRender : public ::testing::TestWithParam<LabelCase> {};

// Rows, within the face's projected rect, that hold the label's white fill.
int whiteRows(const std::vector<uint8_t>& rgb, glm::vec2 lo, glm::vec2 hi) {
    int first = -1, last = -1;
    for (int y = std::max(0, int(lo.y)); y <= std::min(Size.y - 1, int(hi.y)); ++y)
        for (int x = std::max(0, int(lo.x)); x <= std::min(Size.x - 1, int(hi.x)); ++x) {
            const uint8_t* p = &rgb[(size_t(y) * size_t(Size.x) + size_t(x)) * 3];
            if (std::min({p[0], p[1], p[2]}) > 225) {
                if (first < 0) first = y;
                last = y;
                break;
            }
        }
    return first < 0 ? 0 : last - first + 1;
}

TEST_P(CubeLabelRender, TheNumberOnTheFaceTowardsTheCameraFillsMostOfItsHeight) {
    const LabelCase c = GetParam();
    [[maybe_unused]] DriverAllocationsNotLeaks quiet;
    offscreen::Egl egl;
    std::string why;
    if (!egl.open(why)) GTEST_SKIP() << "no offscreen GL: " << why;
    engine::log::setQuiet(true);
    const std::string dir = oxtest::makeTempDir("labels");
    auto owned = std::make_unique<offscreen::Backend>(Size);
    if (!owned->init(why)) GTEST_SKIP() << "no offscreen GL: " << why;
    offscreen::Backend& backend = *owned;
    {
        oxbrine::app::Session session({OXBRINE_TEST_ASSETS_DIR, dir, 1, false, ""}, std::move(owned));
        for (int i = 0; i < 10 && !session.world(); ++i) session.runFrame();
        ASSERT_NE(session.world(), nullptr);
        ecs::World& w = *session.world();
        w.get<SpawnCubeCubeDesc>(w.create()).CubeDesc = {CubeType::None, c.number, {c.x, 0.6f, c.z}, {}};
        session.runFrames(120);
        CubeView* cube = nullptr;
        for (ecs::Entity e : w.filter<Cube, OnField>())
            if (w.get<Cube>(e).Number == c.number) cube = w.get<Cube>(e).view.get();
        ASSERT_NE(cube, nullptr);

        for (engine::MeshRenderer* m : engine::render::sceneLists().meshes) m->enabled = false;
        for (engine::ui::Canvas* canvas : engine::ui::Canvas::inDrawOrder())
            canvas->gameObject().setActive(false);
        backend.drawing = true;
        session.runFrame();
        std::vector<uint8_t> rgb;
        int width = 0, height = 0;
        ASSERT_TRUE(backend.renderer.readLastFrame(rgb, width, height));
        ASSERT_EQ(glm::ivec2(width, height), Size);

        // The face turned to the camera (which looks along +z) is the cube's -z face.
        const engine::Camera* camera = engine::Camera::main();
        ASSERT_NE(camera, nullptr);
        const glm::vec3 at = cube->transform().position();
        const float half = cube->transform().localScale.x * 0.5f;
        const glm::vec3 top = camera->worldToScreenPoint(at + glm::vec3(0, half, -half));
        const glm::vec3 bottom = camera->worldToScreenPoint(at + glm::vec3(0, -half, -half));
        const glm::vec3 left = camera->worldToScreenPoint(at + glm::vec3(half, 0, -half));
        const glm::vec3 right = camera->worldToScreenPoint(at + glm::vec3(-half, 0, -half));
        const float faceHeight = bottom.y - top.y;
        ASSERT_GT(faceHeight, 10.0f);
        const int rows =
            whiteRows(rgb, {std::min(left.x, right.x), top.y}, {std::max(left.x, right.x), bottom.y});
        EXPECT_GE(float(rows), 0.4f * faceHeight)
            << c.number << ": " << rows << " rows of white on a face " << faceHeight << " px high";
    }
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(BackRow, CubeLabelRender,
                         ::testing::Values(LabelCase{2, 0.0f, 7.0f}, LabelCase{64, -2.5f, 7.0f},
                                           LabelCase{512, 2.5f, 7.0f}),
                         [](const auto& info) { return "number" + std::to_string(info.param.number); });

}  // namespace
