// Which UI element a point hits: draw order, canvas order, raycast targets and groups that let rays through.
#include <gtest/gtest.h>

#include "ui_scene.hpp"

namespace {

using engine::GameObject;
using engine::ui::CanvasGroup;
using engine::ui::hitTest;
using engine::ui::Image;
using uitest::box;
using uitest::image;

// Places overlapping elements on canvases and asks which one a point hits. Elements are searched
// against draw order, so the topmost raycast target wins; objects without a target are passed
// over, while groups can take a whole subtree out. hitTest is given the window size, so layout is
// tested without running frames, but the engine must exist before a canvas is made. This size
// gives scale 1, so canvas units equal pixels.
const glm::vec2 kScreen{540.0f, 960.0f};

TEST(HitTest, LaterSiblingsAndDeeperChildrenAreOnTop) {
    auto e = uitest::makeEngine();
    GameObject& root = uitest::canvas();
    GameObject& back = image(root, "Back", {270, 480}, {400, 400});
    GameObject& front = image(root, "Front", {270, 480}, {200, 200});
    // Back spans 70 to 470 across and 280 to 680 down. The child's centre counts from that top
    // left corner, which puts it at (120, 330), outside Front.
    GameObject& child = image(back, "BackChild", {50, 50}, {100, 100});  // inside back's top-left

    EXPECT_EQ(hitTest({270, 480}, kScreen), &front);
    EXPECT_EQ(hitTest({120, 330}, kScreen), &child);
    // This point lies left of Front, which starts at 170, and below the child, which ends at 380,
    // so only Back is left.
    EXPECT_EQ(hitTest({100, 600}, kScreen), &back);
    EXPECT_EQ(hitTest({10, 10}, kScreen), nullptr);
}

TEST(HitTest, HigherSortOrderWinsThenTheLaterCanvas) {
    auto e = uitest::makeEngine();
    // The canvas with the higher order is created first, so creation order alone would give the
    // wrong winner.
    GameObject& high = uitest::canvas(2);
    GameObject& low = uitest::canvas(1);
    GameObject& onHigh = image(high, "OnHigh", {270, 480}, {100, 100});
    image(low, "OnLow", {270, 480}, {100, 100});
    EXPECT_EQ(hitTest({270, 480}, kScreen), &onHigh);

    // Equal order to the first canvas, so the later creation decides the tie.
    GameObject& same = uitest::canvas(2);
    GameObject& onSame = image(same, "OnSame", {270, 480}, {100, 100});
    EXPECT_EQ(hitTest({270, 480}, kScreen), &onSame);
}

TEST(HitTest, SkipsWhatIsNotARaycastTarget) {
    auto e = uitest::makeEngine();
    GameObject& root = uitest::canvas();
    // Created first and so lowest. The objects added after it cover the tested point, and a hit on
    // Under proves that they were all passed over.
    GameObject& under = image(root, "Under", {270, 480}, {300, 300});

    GameObject& off = image(root, "NoRaycast", {270, 480}, {100, 100});
    off.get<Image>()->raycastTarget = false;
    GameObject& hidden = image(root, "Inactive", {270, 480}, {100, 100});
    hidden.setActive(false);
    GameObject& disabled = image(root, "Disabled", {270, 480}, {100, 100});
    disabled.get<Image>()->enabled = false;
    // Text is not a target unless asked, then it is.
    GameObject& label = box(root, "Label", {270, 480}, {100, 100});
    auto& text = label.add<engine::ui::Text>();
    // A plain box (no Image) does not catch rays either, but its children do.
    GameObject& holder = box(root, "Holder", {270, 480}, {100, 100});

    EXPECT_EQ(hitTest({270, 480}, kScreen), &under);
    text.raycastTarget = true;
    EXPECT_EQ(hitTest({270, 480}, kScreen), &label);
    // The holder comes after the label, so its child is drawn above the label and wins although
    // the holder itself can't be hit.
    GameObject& inHolder = image(holder, "InHolder", {50, 50}, {10, 10});
    EXPECT_EQ(hitTest({270, 480}, kScreen), &inHolder);
}

TEST(HitTest, GroupsThatBlockNoRaycastsLetRaysThroughTheirSubtree) {
    auto e = uitest::makeEngine();
    GameObject& root = uitest::canvas();
    GameObject& under = image(root, "Under", {270, 480}, {300, 300});
    GameObject& panel = box(root, "Panel", {270, 480}, {300, 300});
    auto& group = panel.add<CanvasGroup>();
    // The panel's top left corner is at (120, 330), so (150, 150) inside it is the tested point
    // (270, 480).
    GameObject& over = image(panel, "Over", {150, 150}, {100, 100});

    EXPECT_EQ(hitTest({270, 480}, kScreen), &over);
    group.blocksRaycasts = false;
    EXPECT_EQ(hitTest({270, 480}, kScreen), &under);
    group.blocksRaycasts = true;
    group.alpha = 0.0f;
    EXPECT_EQ(hitTest({270, 480}, kScreen), &over) << "an invisible group still blocks while interactable";
    // Alpha 0 and not interactable together let rays through; the check above shows that alpha 0
    // alone does not.
    group.interactable = false;
    EXPECT_EQ(hitTest({270, 480}, kScreen), &under);

    // On an ancestor of the canvas, or the canvas itself.
    group.alpha = 1.0f;
    group.interactable = true;
    // The panel's group is back to blocking, so this group alone must account for the miss. It
    // covers the whole canvas, including Under.
    root.add<CanvasGroup>().blocksRaycasts = false;
    EXPECT_EQ(hitTest({270, 480}, kScreen), nullptr);
}

TEST(HitTest, FollowsTheLayoutAtAWideWindow) {
    auto e = uitest::makeEngine();
    GameObject& root = uitest::canvas();
    GameObject& button = box(root, "Button", {0, -40}, {300, 120});
    auto* rt = button.get<engine::ui::RectTransform>();
    // Equal anchors pin the button to the bottom centre, and the pivot makes the position refer to
    // its bottom edge: 40 units above the window's edge at any size.
    rt->anchorMin = rt->anchorMax = {0.5f, 1.0f};
    rt->pivot = {0.5f, 1.0f};
    // The box alone catches no rays; the Image makes it a target.
    button.add<Image>();
    const glm::vec2 wide{1920, 1080};
    EXPECT_EQ(hitTest({960, 900}, wide), &button);   // rect 660..1260 x 760..1000 at scale 2
    EXPECT_EQ(hitTest({960, 1040}, wide), nullptr);  // below it
    // At scale 1 the same button covers 120 to 420 across and 800 to 920 down.
    EXPECT_EQ(hitTest({270, 860}, kScreen), &button);
}

}  // namespace
