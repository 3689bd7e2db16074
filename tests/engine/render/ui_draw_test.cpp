// UI quads: canvases in order, images as sprites, texts fitted into their rects with inline sprites.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/render/ui_quads.hpp"
#include "engine/scene/game_object.hpp"
#include "render_scene.hpp"

namespace {

using engine::GameObject;
using engine::render::QuadBatch;
using engine::render::QuadMode;

// Tests build a tree with canvas() and box(), and draw() turns it into quads that are read back on
// the CPU. The builder is handed no scene, so the fixture's own engine, made afresh for each test,
// is what keeps one test's canvases out of the next.
class UiDraw : public ::testing::Test {
protected:
    void SetUp() override {
        engine_ = rendertest::headlessEngine();
        sprites_.build();
        // The font is optional: without the file font_ stays unloaded, the text tests skip
        // themselves on font_.loaded(), and the image tests still run.
        std::string error;
        if (std::filesystem::exists(engine::render::defaultFontPath()))
            font_.load(engine::render::defaultFontPath(), error);
    }

    GameObject& canvas(int sortOrder = 0) {
        GameObject& go = engine_->objects().create("Canvas");
        go.add<engine::ui::Canvas>().sortOrder = sortOrder;
        return go;
    }
    // A box centred `centre` points from the canvas's top left (the reference size is the window's).
    GameObject& box(GameObject& parent, glm::vec2 centre, glm::vec2 size) {
        GameObject& go = engine_->objects().create("Box", &parent);
        auto& rt = go.add<engine::ui::RectTransform>();
        // Equal anchors pin the box to one point, the parent's top left, so size is the exact
        // extent and position an offset from that corner. For a nested box the corner is that of
        // the parent box, not of the canvas.
        rt.anchorMin = rt.anchorMax = glm::vec2(0.0f);
        rt.position = centre;
        rt.size = size;
        return go;
    }
    // Clearing first makes the quad counts those of this draw alone. The result refers to batch_,
    // so a later draw() also changes what an earlier reference shows. The size stays in points;
    // pixelsPerPoint scales the output.
    const QuadBatch& draw(float pixelsPerPoint = 1.0f) {
        batch_.clear();
        builder_.build(batch_, font_, sprites_, {540.0f, 960.0f}, pixelsPerPoint);
        return batch_;
    }
    // The mode travels as a float in the vertex; adding 0.5 before truncating rounds it to the
    // nearest whole number.
    static int mode(const engine::render::QuadVertex& v) { return int(v.param.x + 0.5f); }
    // Packed colours hold red in the lowest byte and alpha in the highest, so the shift leaves
    // alpha alone.
    static float alphaOf(uint32_t c) { return float(c >> 24) / 255.0f; }

    std::unique_ptr<engine::Engine> engine_;
    engine::render::Font font_;
    engine::render::SpriteAtlas sprites_;
    engine::render::UiBuilder builder_;
    QuadBatch batch_;
};

// The panel is 300 x 100 points and its child icon sits on the panel's top left corner. Drawing at
// 2 pixels per point shows that both sizes and shape parameters come out in pixels.
TEST_F(UiDraw, ImagesDrawTheirSpriteTintedAndFadedByTheirGroups) {
    GameObject& root = canvas();
    GameObject& panel = box(root, {270, 480}, {300, 100});
    panel.add<engine::ui::Image>().color = {1, 0, 0, 1};
    GameObject& icon = box(panel, {0, 0}, {80, 40});
    icon.add<engine::ui::Image>().sprite = "coin";
    panel.add<engine::ui::CanvasGroup>().alpha = 0.5f;

    const QuadBatch& b = draw(2.0f);
    ASSERT_EQ(b.quadCount(), 2u);
    const auto& v = b.vertices();
    EXPECT_EQ(mode(v[0]), int(QuadMode::Rounded));
    EXPECT_NEAR(v[0].param.y, 150.0f * 2.0f, 1e-3f);  // half width in pixels
    EXPECT_NEAR(v[0].param.z, 50.0f * 2.0f, 1e-3f);
    // The group sits on the same object as the image, so it fades that object's own picture too:
    // 1.0 x 0.5.
    EXPECT_NEAR(alphaOf(v[0].color), 0.5f, 0.01f);
    EXPECT_EQ(v[0].color & 0xffffffu, 0x0000ffu);  // red in RGBA8
    // The icon keeps its square shape: 40 x 40 points, at 2 pixels per point.
    EXPECT_EQ(mode(v[4]), int(QuadMode::Icon));
    // Vertices 4 to 7 are the second quad, clockwise from its top left: 4 to 5 spans the width and
    // 5 to 6 the height.
    EXPECT_NEAR(v[5].position.x - v[4].position.x, 80.0f, 1e-3f);
    EXPECT_NEAR(v[6].position.y - v[5].position.y, 80.0f, 1e-3f);
}

// The canvas with the higher order is created first, so drawing in creation order would fail. Of
// the five images three must vanish, each for a different reason: an inactive object, a disabled
// component and zero alpha.
TEST_F(UiDraw, CanvasesDrawInSortOrderAndHiddenThingsDoNot) {
    GameObject& top = canvas(5);
    box(top, {100, 100}, {50, 50}).add<engine::ui::Image>().color = {0, 0, 1, 1};
    GameObject& bottom = canvas(-1);
    box(bottom, {100, 100}, {50, 50}).add<engine::ui::Image>().color = {0, 1, 0, 1};
    GameObject& hidden = box(bottom, {10, 10}, {5, 5});
    hidden.add<engine::ui::Image>();
    hidden.setActive(false);
    box(bottom, {10, 10}, {5, 5}).add<engine::ui::Image>().enabled = false;
    box(bottom, {10, 10}, {5, 5}).add<engine::ui::Image>().color.a = 0.0f;
    const QuadBatch& b = draw();
    ASSERT_EQ(b.quadCount(), 2u);
    // Four vertices to a quad: vertex 0 belongs to the green box of order -1, vertex 4 to the blue
    // box of order 5, drawn later and so on top.
    EXPECT_EQ(b.vertices()[0].color & 0xffffffu, 0x00ff00u);
    EXPECT_EQ(b.vertices()[4].color & 0xffffffu, 0xff0000u);
}

TEST_F(UiDraw, TextShrinksToFitItsRectAndIsCentred) {
    if (!font_.loaded()) GTEST_SKIP() << "no DejaVu font";
    GameObject& root = canvas();
    GameObject& label = box(root, {270, 300}, {200, 60});
    auto& text = label.add<engine::ui::Text>();
    text.text = "A rather long line of text";
    text.fontSize = 40.0f;
    const QuadBatch& b = draw();
    // Guards the loop below, which would pass without checking anything if no text were drawn.
    ASSERT_GT(b.quadCount(), 10u);
    // Glyph centres lie inside the rect; the block is centred on it.
    float lo = 1e9f, hi = -1e9f;
    // The text keeps its default white, so its shadow quads are in the batch as well and must meet
    // the same limits. The rect spans 270 ± 100 across and 300 ± 30 down.
    for (size_t q = 0; q < b.quadCount(); ++q) {
        const auto& a = b.vertices()[q * 4];
        const auto& c = b.vertices()[q * 4 + 2];
        const glm::vec2 centre = (glm::vec2(a.position) + glm::vec2(c.position)) * 0.5f;
        EXPECT_GE(centre.x, 170.0f);
        EXPECT_LE(centre.x, 370.0f);
        EXPECT_GE(centre.y, 270.0f);
        EXPECT_LE(centre.y, 330.0f);
        lo = std::min(lo, centre.x);
        hi = std::max(hi, centre.x);
    }
    // The extremes are glyph centres, not outer edges, and the first and last letters differ in
    // width, hence the tolerance of 6 points.
    EXPECT_NEAR((lo + hi) * 0.5f, 270.0f, 6.0f);
    EXPECT_GT(hi - lo, 150.0f);  // it did not shrink further than needed
}

TEST_F(UiDraw, InlineSpritesUseTheirOwnColoursOrTheTextColour) {
    if (!font_.loaded()) GTEST_SKIP() << "no DejaVu font";
    GameObject& root = canvas();
    auto& text = box(root, {270, 300}, {400, 80}).add<engine::ui::Text>();
    // The number indexes the text's sprite list: 0 is the coin in its own colours, 1 the star in
    // the text colour, and 7 lies past the end of the two entries, so it adds no quad.
    text.text = "<sprite=0>12<sprite=1 tint><sprite=7>";
    text.sprites = {"coin", "star"};
    text.color = {0.2f, 0.4f, 0.6f, 1.0f};
    const QuadBatch& b = draw();
    std::vector<uint32_t> iconColours;
    int glyphs = 0;
    for (size_t q = 0; q < b.quadCount(); ++q) {
        const auto& v = b.vertices()[q * 4];
        if (mode(v) == int(QuadMode::Icon)) iconColours.push_back(v.color);
        if (mode(v) == int(QuadMode::Glyph)) ++glyphs;
    }
    EXPECT_EQ(glyphs, 2);
    ASSERT_EQ(iconColours.size(), 2u);  // sprite 7 does not exist
    // White as the vertex colour leaves the picture's own colours unchanged.
    EXPECT_EQ(iconColours[0], 0xffffffffu);
    EXPECT_EQ(iconColours[1], engine::render::packColor(text.color));
}

TEST_F(UiDraw, LightTextGetsASoftShadowUnderneathAndDarkTextDoesNot) {
    if (!font_.loaded()) GTEST_SKIP() << "no DejaVu font";
    GameObject& root = canvas();
    auto& light = box(root, {270, 300}, {400, 80}).add<engine::ui::Text>();
    light.text = "Hi";
    const QuadBatch& b = draw();
    // Two letters and two shadows: vertices 0 to 7 are the shadows and vertex 8 starts the first
    // letter. Since y grows downwards, the larger y of vertex 0 means a lower shadow.
    ASSERT_EQ(b.quadCount(), 4u);
    // Shadows first, dark, faint, blurred and a little lower than the letters they belong to.
    EXPECT_LT(alphaOf(b.vertices()[0].color), 0.5f);
    EXPECT_GT(b.vertices()[0].param.z, 0.0f);
    EXPECT_GT(b.vertices()[0].position.y, b.vertices()[8].position.y);
    EXPECT_EQ(b.vertices()[8].color, 0xffffffffu);
    light.color = {0.1f, 0.1f, 0.3f, 1.0f};
    // Only the colour changed, so the two quads that go are the shadows.
    EXPECT_EQ(draw().quadCount(), 2u);
}

}  // namespace
