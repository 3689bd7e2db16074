// Canvas scaling and anchor layout at portrait and wide window sizes.
#include <gtest/gtest.h>

#include "ui_scene.hpp"

namespace {

using engine::GameObject;
using engine::ui::Canvas;
using engine::ui::Rect;
using engine::ui::RectTransform;

// Checks how canvas scale, anchors, pivots and object scale turn into rectangles in window pixels,
// with y growing downwards. A canvas derives its scale from the window size passed in; child
// rectangles are then resolved from their parent's rectangle and multiplied by that scale. Most
// tests build a tree in a bare context, since no frame has to run, and compare corners through
// this helper. Its small tolerance absorbs float rounding from the scaling.
void expectRect(const Rect& r, glm::vec2 min, glm::vec2 max) {
    EXPECT_NEAR(r.min.x, min.x, 1e-3f);
    EXPECT_NEAR(r.min.y, min.y, 1e-3f);
    EXPECT_NEAR(r.max.x, max.x, 1e-3f);
    EXPECT_NEAR(r.max.y, max.y, 1e-3f);
}

// The expected scale for a window, where match 0 follows the width ratio alone and match 1 the
// height ratio alone.
struct ScaleCase {
    glm::vec2 screen;
    float match;
    float scale;
};
// Ratios are taken against the reference size 540 by 960. Blending them in log space means
// multiplying powers: at 1920 by 1080 with match 0.5 it is sqrt(3.556 * 1.125) = 2, whereas a
// plain average would give 2.34.
const ScaleCase kScales[] = {
    {{540, 960}, 0.5f, 1.0f},    // the reference size
    {{1080, 1920}, 0.0f, 2.0f},  // same aspect: every match agrees
    {{1080, 1920}, 1.0f, 2.0f},
    {{1920, 1080}, 0.0f, 1920.0f / 540.0f},
    {{1920, 1080}, 1.0f, 1080.0f / 960.0f},
    {{1920, 1080}, 0.5f, 2.0f},  // geometric mean of 3.56 and 1.125
    {{0, 0}, 0.5f, 1.0f},        // a minimised window must not give NaN
};

TEST(Canvas, ScaleFactorBlendsWidthAndHeightRatiosInLogSpace) {
    engine::Context context;
    engine::ObjectStore& store = context.objects();
    // One canvas serves all cases, because scaleFactor takes the window size as an argument and
    // the match value is set anew in each round.
    Canvas& c = store.create("c").add<Canvas>();
    for (const ScaleCase& k : kScales) {
        c.matchWidthOrHeight = k.match;
        EXPECT_NEAR(c.scaleFactor(k.screen), k.scale, 1e-4f)
            << k.screen.x << "x" << k.screen.y << " match " << k.match;
    }
}

// A bottom-centred button, a panel stretched to the window with a margin, and a box in the panel's
// top-left corner, at the reference size and at a wide window (scale 2).
struct LayoutCase {
    glm::vec2 screen;
    // Expected results in window pixels, after scaling, not in canvas units.
    Rect button, panel, corner, banner;
};
// At 1920 by 1080 the scale is 2, so the canvas is 960 by 540 units. The button's bottom is then
// at 540 - 40 = 500 units and its top at 380, which gives 760 to 1000 pixels. The corner box
// starts at 20 + 10 = 30 units, or 60 pixels.
const LayoutCase kLayouts[] = {
    {{540, 960},
     {{120, 800}, {420, 920}},
     {{20, 20}, {520, 940}},
     {{30, 30}, {80, 80}},
     {{0, 10}, {540, 110}}},
    {{1920, 1080},
     {{660, 760}, {1260, 1000}},
     {{40, 40}, {1880, 1040}},
     {{60, 60}, {160, 160}},
     {{0, 20}, {1920, 220}}},
};

TEST(RectTransform, AnchorsPlaceAndStretchRectsAtEveryWindowSize) {
    for (const LayoutCase& k : kLayouts) {
        SCOPED_TRACE(k.screen.x);
        engine::Context context;
        engine::ObjectStore& store = context.objects();
        GameObject& root = store.create("Canvas");
        root.add<Canvas>();

        auto& button = store.create("Button", &root).add<RectTransform>();
        // With both anchors on one point, size is the full width and height. The pivot at the
        // bottom centre makes position place the bottom edge.
        button.anchorMin = button.anchorMax = {0.5f, 1.0f};
        button.pivot = {0.5f, 1.0f};
        button.position = {0.0f, -40.0f};
        button.size = {300.0f, 120.0f};

        auto& panel = store.create("Panel", &root).add<RectTransform>();
        panel.anchorMin = {0.0f, 0.0f};
        panel.anchorMax = {1.0f, 1.0f};
        // When anchors are apart, size is added to the span between them. Minus 40 makes the panel
        // 40 units smaller than the canvas, which leaves a margin of 20 on each side.
        panel.size = {-40.0f, -40.0f};

        // Under an object without a RectTransform, which takes the panel's rect.
        GameObject& group = store.create("Group", &panel.gameObject());
        auto& corner = store.create("Corner", &group).add<RectTransform>();
        corner.anchorMin = corner.anchorMax = {0.0f, 0.0f};
        corner.pivot = {0.0f, 0.0f};
        corner.position = {10.0f, 10.0f};
        corner.size = {50.0f, 50.0f};

        // Stretched across, fixed height, shifted down.
        auto& banner = store.create("Banner", &root).add<RectTransform>();
        banner.anchorMin = {0.0f, 0.0f};
        banner.anchorMax = {1.0f, 0.0f};
        banner.pivot = {0.5f, 0.0f};
        banner.position = {0.0f, 10.0f};
        // Width 0 means exactly as wide as the anchor span. The vertical anchors coincide, so 100
        // is the real height.
        banner.size = {0.0f, 100.0f};

        expectRect(button.screenRect(k.screen), k.button.min, k.button.max);
        expectRect(panel.screenRect(k.screen), k.panel.min, k.panel.max);
        expectRect(corner.screenRect(k.screen), k.corner.min, k.corner.max);
        expectRect(banner.screenRect(k.screen), k.banner.min, k.banner.max);
        // The group has no rectangle of its own and must report its parent's, which is also what
        // the corner box was placed in.
        expectRect(engine::ui::screenRectOf(group, k.screen), k.panel.min, k.panel.max);
        // The root has a Canvas but no RectTransform, and still resolves to the whole window.
        expectRect(engine::ui::screenRectOf(root, k.screen), {0, 0}, k.screen);

        const Rect b = button.screenRect(k.screen);
        EXPECT_TRUE(Rect({{0, 0}, k.screen}).contains(b.min) && Rect({{0, 0}, k.screen}).contains(b.max));
    }
}

TEST(RectTransform, PositionMovesThePivotAwayFromTheAnchorWithYDown) {
    engine::Context context;
    engine::ObjectStore& store = context.objects();
    GameObject& root = store.create("Canvas");
    root.add<Canvas>();
    auto& rt = store.create("Box", &root).add<RectTransform>();
    rt.size = {100.0f, 50.0f};
    rt.pivot = {0.0f, 1.0f};  // bottom left
    rt.position = {20.0f, 30.0f};
    // Anchor at the centre (270, 480); the bottom-left corner sits 20 right of and 30 below it.
    expectRect(rt.screenRect({540, 960}), {290, 460}, {390, 510});
}

TEST(RectTransform, AScaledObjectDrawsGrownAboutItsPivotWithItsChildrenButIsHitAtRestSize) {
    auto e = uitest::makeEngine();
    GameObject& root = uitest::canvas();
    // At rest the tile covers 50 to 150 across and 75 to 125 down, with its pivot at (100, 100).
    GameObject& tile = uitest::image(root, "Tile", {100.0f, 100.0f}, {100.0f, 50.0f});
    GameObject& mark = uitest::box(tile, "Mark", {0.0f, 0.0f}, {20.0f, 10.0f});
    // Doubling moves points away from the pivot. The mark's left edge, at 40 at rest, goes to 100
    // + 2 * (40 - 100) = -20, so a child grows about the scaled parent's pivot and not about its
    // own centre.
    tile.transform().localScale = {2.0f, 2.0f, 1.0f};
    expectRect(engine::ui::screenRectOf(tile, {540, 960}), {0, 50}, {200, 150});
    // The child's corner at the tile's top left, twice as big.
    expectRect(engine::ui::screenRectOf(mark, {540, 960}), {-20, 40}, {20, 60});
    // The point is inside the drawn rectangle, 0 to 200, but left of the rest rectangle, so a
    // growing animation does not widen the area that reacts.
    EXPECT_EQ(engine::ui::hitTest({20.0f, 100.0f}, {540, 960}), nullptr) << "outside the rest rect";
    EXPECT_EQ(engine::ui::hitTest({100.0f, 100.0f}, {540, 960}), &tile);
    tile.transform().localScale = glm::vec3(1.0f);
    expectRect(engine::ui::screenRectOf(tile, {540, 960}), {50, 75}, {150, 125});
}

TEST(RectTransform, ACanvasOnTheSameObjectCoversTheWindow) {
    engine::Context context;
    engine::ObjectStore& store = context.objects();
    GameObject& root = store.create("Canvas");
    root.add<Canvas>();
    auto& rt = root.add<RectTransform>();
    // A size that must be ignored: on the canvas object itself the window decides the rectangle.
    rt.size = {10.0f, 10.0f};
    expectRect(rt.screenRect({800, 600}), {0, 0}, {800, 600});
    GameObject& plain = store.create("Plain", &root);
    EXPECT_NEAR(engine::ui::scaleFactorOf(plain, {1080, 1920}), 2.0f, 1e-5f);
    // An object with no canvas above it gets scale 1 whatever the window size.
    EXPECT_NEAR(engine::ui::scaleFactorOf(store.create("Outside"), {1080, 1920}), 1.0f, 1e-5f);
}

TEST(Canvas, DrawOrderIsBySortOrderThenCreation) {
    auto e = uitest::makeEngine();
    // Canvases a and c share order 5, so only their creation order can separate them, while b is
    // created between them but sorts first.
    Canvas& a = *uitest::canvas(5).get<Canvas>();
    Canvas& b = *uitest::canvas(-1).get<Canvas>();
    Canvas& c = *uitest::canvas(5).get<Canvas>();
    EXPECT_EQ(Canvas::inDrawOrder(), (std::vector<Canvas*>{&b, &a, &c}));
    // Changing the order is enough; the next query sorts by the current values.
    b.sortOrder = 10;
    EXPECT_EQ(Canvas::inDrawOrder(), (std::vector<Canvas*>{&a, &c, &b}));
    engine::destroy(a.gameObject());
    // Completes the destruction now, so the list no longer holds a, which must not be used from
    // here on.
    e->objects().destroyMarked();
    EXPECT_EQ(Canvas::inDrawOrder(), (std::vector<Canvas*>{&c, &b}));
}

}  // namespace
