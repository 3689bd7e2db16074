// A real window under a display server: a small scene through the engine, a screenshot, and checks that
// cube colours and white numbers appear where the cubes project.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/platform/window_backend.hpp"
#include "engine/render/sprites.hpp"
#include "engine/ui/ui.hpp"
#include "render_scene.hpp"
#include "support/png_reader.hpp"

namespace {

using engine::GameObject;

// One table entry both builds a cube and says what the screenshot must show at the place where it
// projects.
struct CubeSpec {
    glm::vec3 position;
    glm::vec4 color;
    int number;
};

// Mesa's software rasteriser starts a thread per core; on a busy machine their hand-offs cost far more
// than they save at this size.
void fewerRasteriserThreads() {
    ::setenv("LP_NUM_THREADS", "2", 0);
}

// The labels are children of the cube, one to a face, so they follow its transform and a number is
// visible from whichever side the camera sees.
GameObject& numberedCube(engine::Engine& e, const CubeSpec& want) {
    GameObject& cube = e.objects().create("Cube");
    cube.transform().localPosition = want.position;
    cube.transform().setLocalEulerAngles({0, 0, 0});
    auto& mesh = cube.add<engine::MeshRenderer>();
    mesh.mesh = engine::MeshKind::RoundedCube;
    mesh.color = want.color;
    mesh.roughness = 0.35f;
    const glm::vec3 faces[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (const glm::vec3& n : faces) {
        GameObject& face = e.objects().create("Label", &cube);
        // A unit cube's faces lie 0.5 from its centre; the extra 0.001 lifts the label off the
        // surface so the two do not fight over depth.
        face.transform().localPosition = n * 0.501f;
        face.transform().setForward(n);
        auto& label = face.add<engine::TextLabel>();
        label.text = std::to_string(want.number);
        label.size = 0.42f;
        // Narrower than the face, so that a long number such as 1048576 stays on it.
        label.maxWidth = 0.78f;
    }
    return cube;
}

GameObject& block(engine::Engine& e, glm::vec3 at, glm::vec3 scale, glm::vec4 color, engine::MeshKind kind) {
    GameObject& go = e.objects().create("Block");
    go.transform().localPosition = at;
    go.transform().localScale = scale;
    auto& mesh = go.add<engine::MeshRenderer>();
    mesh.mesh = kind;
    mesh.color = color;
    mesh.roughness = 0.8f;
    return go;
}

// Both anchors are the same point, given as a fraction of the parent, so position is the offset of
// the box from there in points. With anchor {0.5, 1.0} and position {0, -110} the box is centred
// across and its middle lies 110 points above the bottom edge.
GameObject& uiBox(engine::Engine& e, GameObject& parent, glm::vec2 anchor, glm::vec2 position,
                  glm::vec2 size) {
    GameObject& go = e.objects().create("UI", &parent);
    auto& rt = go.add<engine::ui::RectTransform>();
    rt.anchorMin = rt.anchorMax = anchor;
    rt.position = position;
    rt.size = size;
    return go;
}

// Coordinates are image pixels, so callers scale points by the image ratio first. Clamping makes a
// point projected outside the picture read the nearest border pixel instead of memory beyond the
// buffer.
glm::vec3 pixel(const rendertest::Image& img, glm::vec2 at) {
    const int x = std::clamp(int(at.x), 0, img.width - 1), y = std::clamp(int(at.y), 0, img.height - 1);
    const uint8_t* p = img.at(x, y);
    return glm::vec3(p[0], p[1], p[2]) / 255.0f;
}

// Every check reads the saved PNG, not engine state: the cubes are found by projecting their
// positions through the same camera that drew them, and the interface by its known layout in
// points.
TEST(WindowSmoke, ScenesRenderWithColouredCubesAndReadableNumbers) {
    if (!engine::displayAvailable()) GTEST_SKIP() << "no display (DISPLAY unset); runs under xvfb-run";
    // This has to come before the backend is created, because the driver reads the variable when
    // it starts. A value already set in the environment is kept.
    fewerRasteriserThreads();
    std::string error;
    auto backend = engine::createWindowBackend({}, error);
    ASSERT_NE(backend, nullptr) << error;
    engine::Engine e({OXBRINE_TEST_ASSETS_DIR, 3}, std::move(backend));

    engine::Camera& cam = rendertest::camera(e, {0, 7.5f, 7.5f}, {0, 0, -2.0f});
    cam.clearColor = {0.56f, 0.80f, 0.96f, 1.0f};
    GameObject& sun = e.objects().create("Light");
    sun.transform().setEulerAngles({50, 160, 0});
    sun.add<engine::Light>();

    // The floor is 1 high and centred at -0.5, so its top is at y = 0 and the cubes, centred at
    // 0.5, rest on it. It reaches x = ±3.5, exactly where the walls' inner sides begin (3.75 -
    // 0.25).
    block(e, {0, -0.5f, -3}, {7, 1, 13}, {0.93f, 0.95f, 0.98f, 1}, engine::MeshKind::Cube);  // floor
    block(e, {-3.75f, 0.25f, -3}, {0.5f, 1.5f, 13}, {0.98f, 0.72f, 0.36f, 1},
          engine::MeshKind::Cube);  // walls
    block(e, {3.75f, 0.25f, -3}, {0.5f, 1.5f, 13}, {0.98f, 0.72f, 0.36f, 1}, engine::MeshKind::Cube);
    block(e, {2.2f, 0.0f, -6.5f}, {1.4f, 1.0f, 1.6f}, {0.55f, 0.6f, 0.95f, 1}, engine::MeshKind::Wedge);

    // The numbers run from one digit to seven, so both short and width-limited labels are drawn.
    // Each colour has one clearly strongest channel, which the check below relies on.
    const CubeSpec specs[] = {{{-1.6f, 0.5f, -1.0f}, {0.95f, 0.30f, 0.32f, 1}, 2},
                              {{0.4f, 0.5f, -2.2f}, {0.25f, 0.70f, 0.35f, 1}, 64},
                              {{1.8f, 0.5f, 0.3f}, {0.24f, 0.50f, 0.95f, 1}, 4096},
                              {{-0.9f, 0.5f, -4.8f}, {0.98f, 0.62f, 0.15f, 1}, 1048576}};
    for (const CubeSpec& s : specs) numberedCube(e, s);

    GameObject& aim = e.objects().create("Aim");
    aim.transform().localPosition = {0, 0.1f, 2.5f};
    auto& line = aim.add<engine::LineRenderer>();
    line.points = {{0, 0, 0}, {0, 0, -2.0f}, {0.3f, 0, -3.5f}};
    line.width = 0.12f;
    line.startColor = {1, 1, 1, 0.9f};
    line.endColor = {1, 1, 1, 0.0f};

    GameObject& mover = e.objects().create("Mover");
    auto& trail = mover.add<engine::TrailRenderer>();
    trail.startColor = {1.0f, 0.95f, 0.6f, 0.8f};
    trail.endColor = {1.0f, 0.6f, 0.3f, 0.0f};
    trail.width = 0.35f;
    trail.time = 0.5f;

    GameObject& burst = e.objects().create("Burst");
    burst.transform().localPosition = {0.4f, 1.4f, -2.2f};
    auto& ps = burst.add<engine::ParticleSystem>();
    ps.main.startColor = {engine::MinMaxColor::Mode::TwoColors, {1, 0.9f, 0.3f, 1}, {1, 0.5f, 0.2f, 1}};
    ps.main.startLifetime = 2.0f;
    ps.main.gravity = 0.2f;
    ps.main.startSpeedMin = 1.0f;
    ps.main.startSpeedMax = 2.0f;
    ps.burstCount = 30;

    GameObject& canvas = e.objects().create("Canvas");
    canvas.add<engine::ui::Canvas>();
    auto& score = uiBox(e, canvas, {0.5f, 0.0f}, {0, 70}, {400, 80}).add<engine::ui::Text>();
    score.text = "<sprite=0> 1024";
    score.sprites = {"coin"};
    score.fontSize = 56;
    score.color = {1, 1, 1, 1};
    GameObject& button = uiBox(e, canvas, {0.5f, 1.0f}, {0, -110}, {300, 96});
    button.add<engine::ui::Image>().color = {0.33f, 0.78f, 0.36f, 1};
    button.add<engine::ui::Button>();
    auto& caption = uiBox(e, button, {0.5f, 0.5f}, {18, 0}, {240, 70}).add<engine::ui::Text>();
    caption.text = "PLAY";
    caption.fontSize = 44;
    uiBox(e, button, {0.0f, 0.5f}, {52, 0}, {56, 56}).add<engine::ui::Image>().sprite = "play";

    // The trail needs movement to record points, so the mover takes a step before each frame.
    for (int i = 0; i < 24; ++i) {
        mover.transform().localPosition = {-2.5f + 0.12f * float(i), 0.6f, 1.5f - 0.05f * float(i)};
        e.runFrame();
    }
    const std::string path = ::testing::TempDir() + "/window_smoke.png";
    ASSERT_TRUE(e.backend().screenshot(path));
    std::printf("screenshot: %s\n", path.c_str());

    rendertest::Image img;
    ASSERT_TRUE(rendertest::readPng(path, img));
    const glm::vec2 points = e.backend().screenSize();
    ASSERT_GT(img.width, 0);
    // Screen positions are in points and the image is in pixels; on a display with two pixels to a
    // point the ratio is 2. The same ratio must hold for the height, or the projected sample
    // points would miss their targets.
    const float ratio = float(img.width) / points.x;
    EXPECT_NEAR(float(img.height) / points.y, ratio, 0.01f);

    for (const CubeSpec& s : specs) {
        // The front face's number sits on the face centre; its colour shows between number and edge.
        const glm::vec3 face = s.position + glm::vec3(0, 0, 0.5f);
        const glm::vec2 centre = glm::vec2(cam.worldToScreenPoint(face)) * ratio;
        // Right of and below the centre: 0.36 and 0.3 are both inside the face's half width of
        // 0.5, and 0.3 down is below a label of size 0.42 centred on the face.
        const glm::vec2 side = glm::vec2(cam.worldToScreenPoint(face + glm::vec3(0.36f, -0.3f, 0))) * ratio;
        const glm::vec3 c = pixel(img, side);
        const glm::vec3 want(s.color);
        // Index of the largest channel, with ties going to the earlier one; the orange cube (0.98,
        // 0.62, 0.15) gives 0.
        const int strongest = want.r >= want.g && want.r >= want.b ? 0 : want.g >= want.b ? 1 : 2;
        for (int k = 0; k < 3; ++k) {
            // Lighting changes absolute values, so only the order of the channels is tested, and
            // only against those more than 0.2 weaker in the cube's colour. For the orange cube
            // green counts, as 0.62 is below 0.78.
            if (k != strongest && want[k] < want[strongest] - 0.2f) {
                EXPECT_GT(c[strongest], c[k] + 0.1f)
                    << "cube " << s.number << " at " << side.x << "," << side.y;
            }
        }
        int white = 0;
        // A square reaching 12 points each way from the number's middle, scaled to pixels: 25 x 25
        // samples at ratio 1.
        const int r = int(12 * ratio);
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                const glm::vec3 p = pixel(img, centre + glm::vec2(dx, dy));
                // All three channels must be high. Each cube colour has a channel of 0.35 or less,
                // so the plain face does not pass for white.
                if (p.r > 0.9f && p.g > 0.9f && p.b > 0.9f) ++white;
            }
        EXPECT_GT(white, 4) << "no white number on cube " << s.number;
    }
    // The sky behind everything at the top of the window, the button's green near the bottom.
    const glm::vec3 sky = pixel(img, {img.width * 0.5f, 6.0f});
    EXPECT_GT(sky.b, sky.r + 0.1f);
    // The sample is 110 points right of the button's middle and 36 above it. That is inside the
    // button's half size of 150 x 48 but just over the caption's box, which reaches 35 up, so no
    // letter can cover it.
    const glm::vec3 green =
        pixel(img, glm::vec2(points.x * 0.5f + 110.0f, points.y - 110.0f - 36.0f) * ratio);
    EXPECT_GT(green.g, green.r + 0.2f);
    EXPECT_GT(green.g, green.b + 0.2f);
}

// Each picture is laid on its own dark tile at a known centre, and the screenshot is then searched
// around that centre for pixels unlike the tile.
TEST(WindowSmoke, EveryIconAndPanelDrawsOverTheSky) {
    if (!engine::displayAvailable()) GTEST_SKIP() << "no display (DISPLAY unset); runs under xvfb-run";
    fewerRasteriserThreads();
    std::string error;
    auto backend = engine::createWindowBackend({}, error);
    ASSERT_NE(backend, nullptr) << error;
    engine::Engine e({OXBRINE_TEST_ASSETS_DIR, 3}, std::move(backend));
    rendertest::camera(e, {0, 0, 5}, {0, 0, 0}).clearColor = {0.56f, 0.80f, 0.96f, 1.0f};
    GameObject& canvas = e.objects().create("Canvas");
    canvas.add<engine::ui::Canvas>();
    std::vector<std::string_view> names = engine::render::SpriteAtlas::iconNames();
    // These two are drawn as shapes, not atlas icons, so they are added to the list by hand.
    names.push_back("circle");
    names.push_back("rounded");
    std::vector<glm::vec2> centres;
    for (size_t i = 0; i < names.size(); ++i) {
        // Six to a row, so that every picture of the atlas fits the window.
        const glm::vec2 centre(45.0f + 90.0f * float(i % 6), 45.0f + 84.0f * float(i / 6));
        // Tiles of 86 x 80 on a 90 x 84 grid leave gaps of 4 points, so neighbours do not overlap.
        // Entry 7, for example, is in column 1 of row 1, centred at (135, 129).
        GameObject& tile = uiBox(e, canvas, {0, 0}, centre, {86, 80});
        tile.add<engine::ui::Image>().color = {0.16f, 0.2f, 0.3f, 1};
        auto& icon = uiBox(e, tile, {0.5f, 0.5f}, {0, 0}, {64, 64}).add<engine::ui::Image>();
        icon.sprite = std::string(names[i]);
        if (names[i] == "circle" || names[i] == "rounded") icon.color = {1.0f, 0.55f, 0.3f, 1};
        centres.push_back(centre);
    }
    auto& caption = uiBox(e, canvas, {0.5f, 1.0f}, {0, -60}, {500, 70}).add<engine::ui::Text>();
    caption.text = "Icons <sprite=0> <sprite=1 tint> ok";
    caption.sprites = {"star", "check"};
    caption.color = {0.1f, 0.3f, 0.6f, 1};
    caption.fontSize = 48;
    for (int i = 0; i < 3; ++i) e.runFrame();
    const std::string path = ::testing::TempDir() + "/window_icons.png";
    ASSERT_TRUE(e.backend().screenshot(path));
    rendertest::Image img;
    ASSERT_TRUE(rendertest::readPng(path, img));
    const float ratio = float(img.width) / e.backend().screenSize().x;
    for (size_t i = 0; i < names.size(); ++i) {
        // Some texel of the icon differs clearly from the tile behind it.
        int ink = 0;
        // Every second point within 26 of the centre gives 27 x 27 = 729 samples, all inside the
        // 64-point icon box. More than 20 of them must differ, so thin icons pass while a blank
        // tile fails.
        for (int dy = -26; dy <= 26; dy += 2)
            for (int dx = -26; dx <= 26; dx += 2) {
                const glm::vec3 p = pixel(img, (centres[i] + glm::vec2(dx, dy)) * ratio);
                if (glm::length(p - glm::vec3(0.16f, 0.2f, 0.3f)) > 0.3f) ++ink;
            }
        EXPECT_GT(ink, 20) << names[i];
    }
}

}  // namespace
