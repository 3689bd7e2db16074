// The event system in the frame loop: hover, clicks from press/release pairs, and who receives them.
#include <gtest/gtest.h>

#include "engine/core/context.hpp"
#include "engine/input/pointer.hpp"
#include "ui_scene.hpp"

namespace {

using engine::GameObject;
using engine::ui::Button;
using engine::ui::EventSystem;
using uitest::image;

// Counts clicks reaching its object.
struct ClickCounter : engine::Component {
    int clicks = 0;
    void onPointerClick() override { ++clicks; }
};

// A click receiver without a Button.
struct Tappable : engine::ui::ClickHandler {
    int clicks = 0;
    void onPointerClick() override { ++clicks; }
};

// Each test drives a real engine over a headless 540 by 960 screen. What the test leaves in next_
// is copied to the engine's pointer, and results are read after whole frames, so the code under
// test runs in its normal loop.
class EventSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine_ = uitest::makeEngine();
        engine_->setPointerSource([this](engine::Pointer& p) { p = next_; });
        events_ = &engine_->objects().create("EventSystem").add<EventSystem>();
        // canvas() creates its object through engine::context(), so the engine has to be made
        // before this.
        root_ = &uitest::canvas();
    }

    // One frame with the pointer at `at`, held or not; down and up follow from the previous frame.
    void frame(glm::vec2 at, bool held) {
        // Both edges compare against next_.held from the previous call, so they are computed
        // before it is overwritten. Held calls true, true, false give down on the first, no edge
        // on the second and up on the third.
        next_.down = held && !next_.held;
        next_.up = !held && next_.held;
        next_.held = held;
        next_.position = at;
        engine_->runFrame();
    }
    void tap(glm::vec2 at) {
        frame(at, true);
        frame(at, false);
    }

    // The listener keeps a reference to `counter`, so the caller's variable must outlive every
    // press of the button.
    Button& button(const std::string& name, glm::vec2 center, int& counter) {
        GameObject& go = image(*root_, name, center, {100, 100});
        Button& b = go.add<Button>();
        b.addListener([&counter] { ++counter; });
        return b;
    }

    std::unique_ptr<engine::Engine> engine_;
    // Kept between frames, since its held flag is the previous state that frame() derives the
    // edges from.
    engine::Pointer next_;
    EventSystem* events_ = nullptr;
    GameObject* root_ = nullptr;
};

TEST_F(EventSystemTest, ReportsWhetherThePointerIsOverUi) {
    GameObject& panel = image(*root_, "Panel", {270, 480}, {100, 100});
    frame({270, 480}, false);
    EXPECT_TRUE(events_->isPointerOverGameObject());
    EXPECT_EQ(events_->hovered(), &panel);
    // The panel spans 220 to 320 across and 430 to 530 down, so this point is well outside it.
    frame({10, 10}, false);
    EXPECT_FALSE(events_->isPointerOverGameObject());
    frame({270, 480}, true);
    EXPECT_TRUE(events_->isPointerOverGameObject());
    engine::destroy(panel);
    engine_->objects().destroyMarked();
    // The pointer is back where it was, so only the panel's removal can change the answer.
    frame({270, 480}, true);
    EXPECT_FALSE(events_->isPointerOverGameObject());
}

// A resting pointer is not tested again, yet UI that opens under it must take its next press, and
// a held pointer (an aim in progress) must see a panel that opens under it without moving.
TEST_F(EventSystemTest, UiThatOpensUnderAStillPointerIsSeenWhenPressedAndWhileHeld) {
    frame({270, 480}, false);
    ASSERT_FALSE(events_->isPointerOverGameObject());
    int clicks = 0;
    button("Play", {270, 480}, clicks);
    // Nothing is expected of this idle frame; only the press that follows has to find the new
    // button.
    frame({270, 480}, false);
    frame({270, 480}, true);
    EXPECT_TRUE(events_->isPointerOverGameObject());
    frame({270, 480}, false);
    EXPECT_EQ(clicks, 1);

    frame({60, 60}, true);
    // A second held frame at the same spot brings the pointer to rest before the panel appears.
    frame({60, 60}, true);
    ASSERT_FALSE(events_->isPointerOverGameObject());
    image(*root_, "Panel", {60, 60}, {100, 100});
    frame({60, 60}, true);
    EXPECT_TRUE(events_->isPointerOverGameObject());
}

TEST_F(EventSystemTest, PressAndReleaseOnAButtonFiresItsListenerOnce) {
    int clicks = 0;
    button("Play", {270, 480}, clicks);
    frame({270, 480}, true);
    frame({272, 482}, true);
    EXPECT_EQ(clicks, 0) << "nothing fires before the release";
    // Still inside the button after drifting five units each way, so the release counts.
    frame({275, 485}, false);
    EXPECT_EQ(clicks, 1);
    frame({275, 485}, false);
    EXPECT_EQ(clicks, 1);
}

TEST_F(EventSystemTest, PressAndReleaseInOneFrameIsAClick) {
    int clicks = 0;
    button("Play", {270, 480}, clicks);
    // Set by hand because frame() cannot give both edges at once: down needs the button held and
    // up needs it not held.
    next_ = {false, true, true, {270, 480}};
    engine_->runFrame();
    EXPECT_EQ(clicks, 1);
}

TEST_F(EventSystemTest, ReleasingElsewhereFiresNothing) {
    int a = 0, b = 0;
    button("A", {100, 480}, a);
    button("B", {400, 480}, b);
    frame({100, 480}, true);
    frame({400, 480}, false);
    frame({10, 10}, true);  // pressed off UI, released on A
    frame({100, 480}, false);
    frame({100, 480}, true);  // pressed on A, released off UI
    frame({10, 10}, false);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
}

TEST_F(EventSystemTest, AClickOnAChildGoesToTheNearestClickableAncestor) {
    int clicks = 0;
    Button& b = button("Big", {270, 480}, clicks);
    // Child centres count from the parent's top left. The button starts at (220, 430), so the icon
    // is centred at (245, 480) and the label at (295, 480).
    GameObject& icon = image(b.gameObject(), "Icon", {25, 50}, {40, 40});
    GameObject& label = image(b.gameObject(), "Label", {75, 50}, {40, 40});
    auto& counter = b.gameObject().add<ClickCounter>();
    frame({245, 480}, true);  // on the icon
    ASSERT_EQ(events_->hovered(), &icon);
    // The hovered object differs between press and release, yet both lead up to the same button,
    // which is what makes it a click.
    frame({295, 480}, false);  // on the label: the same button
    ASSERT_EQ(events_->hovered(), &label);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(counter.clicks, 1) << "every component of the clicked object hears it";
}

TEST_F(EventSystemTest, ACustomClickHandlerReceivesClicks) {
    GameObject& card = image(*root_, "Card", {270, 480}, {100, 100});
    auto& tappable = card.add<Tappable>();
    // Centred on the card, so the tap lands on this child rather than on the card itself.
    GameObject& inner = image(card, "Inner", {50, 50}, {20, 20});
    auto& innerCounter = inner.add<ClickCounter>();  // no handler here, so the card takes the click
    tap({270, 480});
    EXPECT_EQ(tappable.clicks, 1);
    EXPECT_EQ(innerCounter.clicks, 0);
    tappable.enabled = false;
    tap({270, 480});
    EXPECT_EQ(tappable.clicks, 1);
}

TEST_F(EventSystemTest, NonInteractableButtonsAndGroupsSwallowClicks) {
    int clicks = 0;
    Button& b = button("Play", {270, 480}, clicks);
    b.interactable = false;
    tap({270, 480});
    EXPECT_EQ(clicks, 0);
    b.interactable = true;
    // The group sits on the canvas, above the button, whose own flag is true again; the refusal
    // below therefore comes from the ancestor.
    auto& group = root_->add<engine::ui::CanvasGroup>();
    group.interactable = false;
    EXPECT_FALSE(b.isInteractable());
    tap({270, 480});
    EXPECT_EQ(clicks, 0);
    group.interactable = true;
    tap({270, 480});
    EXPECT_EQ(clicks, 1);
}

TEST_F(EventSystemTest, TheFirstEnabledEventSystemHandlesInput) {
    auto& second = engine_->objects().create("Second").add<EventSystem>();
    EXPECT_EQ(EventSystem::active(), events_);
    events_->enabled = false;
    EXPECT_EQ(EventSystem::active(), &second);
    second.gameObject().setActive(false);
    EXPECT_EQ(EventSystem::active(), nullptr);

    int clicks = 0;
    button("Play", {270, 480}, clicks);
    tap({270, 480});
    EXPECT_EQ(clicks, 0) << "no event system, no clicks";

    // Enabled again first, so that it is the destruction that takes it out of the running. events_
    // dangles once the marked objects are destroyed.
    events_->enabled = true;
    engine::destroy(events_->gameObject());
    engine_->objects().destroyMarked();
    second.gameObject().setActive(true);
    EXPECT_EQ(EventSystem::active(), &second);
}

TEST(Button, ListenersMayRemoveThemselvesOrAddOthersWhileCalled) {
    engine::Context context;
    engine::ObjectStore& store = context.objects();
    Button& b = store.create("b").add<Button>();
    std::vector<int> calls;
    // Declared ahead and captured by reference, because the listener needs its own id, which is
    // known only after addListener returns.
    int self = 0;
    self = b.addListener([&] {
        calls.push_back(1);
        b.removeListener(self);
        b.addListener([&] { calls.push_back(3); });
    });
    const int second = b.addListener([&] { calls.push_back(2); });
    b.press();
    // Removing the running listener does not skip the next one, and the listener added during the
    // press waits for a later press.
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    b.removeListener(second);
    b.press();
    // `calls` is never cleared: 1 and 2 are from the first press, and the second adds only 3, the
    // one listener left.
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
}

}  // namespace
