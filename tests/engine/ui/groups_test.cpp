// Canvas groups: alpha through nesting, and interactability.
#include <gtest/gtest.h>

#include "engine/core/context.hpp"
#include "engine/scene/object_store.hpp"
#include "engine/ui/ui.hpp"

namespace {

using engine::GameObject;
using engine::ui::CanvasGroup;
using engine::ui::effectiveAlpha;

// Builds small object trees in a bare context and queries them directly, without running frames.
// Alpha and interactability are worked out by combining the enabled groups on an object and its
// ancestors at the time of the call, so a changed field shows in the next query.
TEST(CanvasGroup, AlphaMultipliesThroughNestedGroups) {
    engine::Context context;
    engine::ObjectStore& store = context.objects();
    GameObject& root = store.create("Root");
    GameObject& mid = store.create("Mid", &root);
    GameObject& leaf = store.create("Leaf", &mid);
    GameObject& other = store.create("Other");
    EXPECT_FLOAT_EQ(effectiveAlpha(leaf), 1.0f);

    root.add<CanvasGroup>().alpha = 0.5f;
    auto& midGroup = mid.add<CanvasGroup>();
    midGroup.alpha = 0.4f;
    // 0.5 from the root times 0.4 from the middle. The middle object gets the same 0.2, because a
    // group also applies to the object that carries it.
    EXPECT_FLOAT_EQ(effectiveAlpha(leaf), 0.2f);
    EXPECT_FLOAT_EQ(effectiveAlpha(mid), 0.2f);
    EXPECT_FLOAT_EQ(effectiveAlpha(root), 0.5f);
    EXPECT_FLOAT_EQ(effectiveAlpha(other), 1.0f);

    midGroup.enabled = false;
    EXPECT_FLOAT_EQ(effectiveAlpha(leaf), 0.5f) << "a disabled group does nothing";
    leaf.add<CanvasGroup>().alpha = 0.0f;
    EXPECT_FLOAT_EQ(effectiveAlpha(leaf), 0.0f);
}

TEST(CanvasGroup, AnyNonInteractableGroupAboveMakesButtonsInert) {
    engine::Context context;
    engine::ObjectStore& store = context.objects();
    GameObject& root = store.create("Root");
    GameObject& leaf = store.create("Leaf", &root);
    auto& button = leaf.add<engine::ui::Button>();
    auto& group = root.add<CanvasGroup>();
    EXPECT_TRUE(button.isInteractable());
    group.interactable = false;
    // The button's own interactable field is untouched; the group above overrules it. Disabling
    // that group below is enough to restore the button.
    EXPECT_FALSE(button.isInteractable());
    EXPECT_FALSE(engine::ui::groupsInteractable(leaf));
    group.enabled = false;
    EXPECT_TRUE(button.isInteractable());
}

}  // namespace
