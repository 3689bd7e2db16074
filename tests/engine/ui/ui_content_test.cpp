// UI components read from content.
#include <gtest/gtest.h>

#include "engine/core/engine.hpp"
#include "engine/ui/ui.hpp"

namespace {

using namespace engine::ui;
using engine::Json;

// Turns JSON descriptions into objects with UI components through the engine's asset builder, then
// compares the component fields with the JSON. Registration in SetUp has to come before build(),
// because content names its components by type string. The headless backend lets this run without
// a window. Valid content is read back field by field, and malformed content must end in a
// ContentError.
class UiContent : public ::testing::Test {
protected:
    void SetUp() override { registerUiComponents(); }
    // Passes the JSON by pointer, so it has to stay alive during the call. The name given here is
    // the one error messages are expected to carry.
    std::vector<engine::GameObject*> build(const Json& j) {
        return engine_.assets().build({&j}, "test.json", nullptr);
    }
    engine::Engine engine_{engine::EngineConfig{}, std::make_unique<engine::HeadlessBackend>()};
};

TEST_F(UiContent, ReadsEveryFieldByItsMemberName) {
    const Json j = Json::parse(R"({
        "name": "Canvas",
        "components": [
            {"type": "Canvas", "referenceSize": [1080, 1920], "matchWidthOrHeight": 1, "sortOrder": 3},
            {"type": "CanvasGroup", "alpha": 0.5, "interactable": false, "blocksRaycasts": false},
            {"type": "EventSystem"}
        ],
        "children": [{
            "name": "Button",
            "components": [
                {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                 "position": [0, -40], "size": [-20, 120]},
                {"type": "Image", "sprite": "play", "color": "#ff000080", "raycastTarget": false},
                {"type": "Text", "text": "Go <sprite=0>", "fontSize": 48, "color": [0, 1, 0, 1], "align": "Left",
                 "bold": false, "raycastTarget": true, "sprites": ["coin", "lock"]},
                {"type": "Button", "interactable": false}
            ]
        }]
    })");
    // The document describes a single root object, so the first result is the canvas, and the
    // button is found among its children.
    engine::GameObject& root = *build(j).front();
    engine::GameObject& b = *root.findChild("Button");

    const Canvas& c = *root.get<Canvas>();
    EXPECT_EQ(c.referenceSize, glm::vec2(1080, 1920));
    // The JSON holds the integer 1, which must be accepted for a float field.
    EXPECT_FLOAT_EQ(c.matchWidthOrHeight, 1.0f);
    EXPECT_EQ(c.sortOrder, 3);
    const CanvasGroup& g = *root.get<CanvasGroup>();
    EXPECT_FLOAT_EQ(g.alpha, 0.5f);
    EXPECT_FALSE(g.interactable);
    EXPECT_FALSE(g.blocksRaycasts);
    // The system becomes the active one just by being built from content, with no frame run.
    EXPECT_EQ(EventSystem::active(), root.get<EventSystem>());

    const RectTransform& rt = *b.get<RectTransform>();
    EXPECT_EQ(rt.anchorMin, glm::vec2(0, 1));
    EXPECT_EQ(rt.anchorMax, glm::vec2(1, 1));
    EXPECT_EQ(rt.pivot, glm::vec2(0.5f, 1));
    EXPECT_EQ(rt.position, glm::vec2(0, -40));
    // A negative width is valid, as it shrinks a stretched rectangle, so reading must neither
    // reject nor clamp it.
    EXPECT_EQ(rt.size, glm::vec2(-20, 120));
    const Image& img = *b.get<Image>();
    EXPECT_EQ(img.sprite, "play");
    // The fourth pair of hex digits is alpha: 80 in hex is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(img.color.a, 128.0f / 255.0f, 1e-6f);
    EXPECT_FALSE(img.raycastTarget);
    const Text& t = *b.get<Text>();
    EXPECT_EQ(t.text, "Go <sprite=0>");
    EXPECT_FLOAT_EQ(t.fontSize, 48.0f);
    // Text gives its color as four numbers where the image used a hex string; both forms are
    // accepted.
    EXPECT_EQ(t.color, glm::vec4(0, 1, 0, 1));
    EXPECT_EQ(t.align, engine::TextAlign::Left);
    EXPECT_FALSE(t.bold);
    EXPECT_TRUE(t.raycastTarget);
    EXPECT_EQ(t.sprites, (std::vector<std::string>{"coin", "lock"}));
    EXPECT_FALSE(b.get<Button>()->interactable);
}

TEST_F(UiContent, RejectsMalformedFieldsNamingThem) {
    // In order: three numbers for a two-part vector, a string for a vector, an unknown alignment
    // name, a number in a list of strings, and a color word that isn't hex.
    const char* bad[] = {
        R"({"components": [{"type": "RectTransform", "size": [1, 2, 3]}]})",
        R"({"components": [{"type": "RectTransform", "anchorMin": "top"}]})",
        R"({"components": [{"type": "Text", "align": "Middle"}]})",
        R"({"components": [{"type": "Text", "sprites": ["coin", 3]}]})",
        R"({"components": [{"type": "Image", "color": "red"}]})",
    };
    for (const char* text : bad) {
        try {
            build(Json::parse(text));
            // Reached only if build() accepted the content. It records a failure without throwing,
            // so the remaining cases still run.
            ADD_FAILURE() << "accepted " << text;
        } catch (const engine::ContentError& e) {
            // The message must contain the name passed by build(), so that a content author can
            // find the file. An exception of a type not derived from ContentError is not caught
            // here and fails the test.
            EXPECT_NE(std::string(e.what()).find("test.json"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
