// Render components read from content: every field by its member name, colours in all forms, errors.
#include "engine/scene/content.hpp"

#include <gtest/gtest.h>

#include "render_scene.hpp"

namespace {

using engine::Json;

// Builds an object from JSON text through the asset loader and then inspects the resulting render
// components. Valid text has to set the component fields and make the camera and light the main
// ones, while a bad value has to raise a content error that names both the field and the source.
// This helper registers the component types before parsing, and since tests call it repeatedly,
// registration has to tolerate being repeated. The parsed JSON dies when the helper returns, so
// the returned object must not depend on it. The last test leaves the loader out and checks colour
// overrides on a bare renderer.
engine::GameObject& build(engine::Engine& e, const char* text) {
    engine::registerRenderComponents();
    const Json j = Json::parse(text);
    return *e.assets().build({&j}, "test.json", nullptr).front();
}

TEST(RenderContent, ReadsEveryComponentsFields) {
    auto e = rendertest::headlessEngine();
    // The text mixes the accepted colour forms: six or eight hex digits and arrays of three or
    // four numbers.
    engine::GameObject& go = build(*e, R"({"name": "Thing", "components": [
        {"type": "MeshRenderer", "mesh": "Wedge", "color": "#ff000080", "roughness": 0.2, "castShadow": false},
        {"type": "TextLabel", "text": "128", "color": [0, 1, 0], "size": 0.4, "maxWidth": 0.8, "align": "Right",
         "outline": true, "outlineColor": "#102030"},
        {"type": "LineRenderer", "points": [[0, 0, 0], [1, 2, 3], [4, 5, 6]], "startColor": "#ffffff",
         "endColor": "#ffffff00", "width": 0.05},
        {"type": "TrailRenderer", "time": 0.6, "width": 0.3, "autodestruct": true, "startColor": "#ffcc00"},
        {"type": "ParticleSystem", "burstCount": 12, "playOnStart": false,
         "main": {"startLifetime": 1.5, "startSpeedMin": 1, "startSpeedMax": 3, "startSizeMin": 0.2,
                  "startSizeMax": 0.4, "gravity": 0.5,
                  "startColor": {"mode": "TwoColors", "colorMin": "#ff0000", "colorMax": "#0000ff"}}},
        {"type": "Camera", "fieldOfView": 50, "nearPlane": 0.3, "farPlane": 80, "clearColor": "#88ccff"},
        {"type": "Light", "intensity": 1.2, "color": "#fff0e0", "ambient": [0.5, 0.5, 0.6, 1]},
        {"type": "ImpulseSource", "strength": 0.4, "duration": 0.5, "frequency": 30},
        {"type": "CameraShakeListener"},
        {"type": "Animator", "trigger": "Pop", "duration": 0.5, "from": 0.1}]})");
    auto* mesh = go.get<engine::MeshRenderer>();
    // A fatal check, since the lines below dereference the pointer.
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->mesh, engine::MeshKind::Wedge);
    // The last hex pair is the alpha: 0x80 is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(mesh->color.a, 128.0f / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(mesh->roughness, 0.2f);
    EXPECT_FALSE(mesh->castShadow);
    auto* label = go.get<engine::TextLabel>();
    EXPECT_EQ(label->text, "128");
    // Three numbers leave the alpha out, and it then becomes one.
    EXPECT_EQ(label->color, glm::vec4(0, 1, 0, 1));
    EXPECT_EQ(label->align, engine::TextAlign::Right);
    EXPECT_TRUE(label->outline);
    EXPECT_FLOAT_EQ(label->maxWidth, 0.8f);
    auto* line = go.get<engine::LineRenderer>();
    ASSERT_EQ(line->points.size(), 3u);
    EXPECT_EQ(line->getPosition(1), glm::vec3(1, 2, 3));
    EXPECT_EQ(line->endColor.a, 0.0f);
    auto* trail = go.get<engine::TrailRenderer>();
    EXPECT_TRUE(trail->autodestruct);
    EXPECT_FLOAT_EQ(trail->time, 0.6f);
    auto* ps = go.get<engine::ParticleSystem>();
    EXPECT_EQ(ps->burstCount, 12);
    EXPECT_FALSE(ps->playOnStart);
    EXPECT_EQ(ps->main.startColor.mode, engine::MinMaxColor::Mode::TwoColors);
    EXPECT_EQ(ps->main.startColor.colorMax, glm::vec4(0, 0, 1, 1));
    EXPECT_FLOAT_EQ(ps->main.gravity, 0.5f);
    auto* cam = go.get<engine::Camera>();
    EXPECT_FLOAT_EQ(cam->fieldOfView, 50.0f);
    EXPECT_FLOAT_EQ(cam->farPlane, 80.0f);
    // Being built from content is enough to register the camera; it is the only one in this
    // engine.
    EXPECT_EQ(engine::Camera::main(), cam);
    EXPECT_FLOAT_EQ(go.get<engine::Light>()->intensity, 1.2f);
    EXPECT_EQ(engine::Light::main(), go.get<engine::Light>());
    EXPECT_FLOAT_EQ(go.get<engine::ImpulseSource>()->frequency, 30.0f);
    // The content gives this component no fields, so its presence is all there is to check.
    EXPECT_NE(go.get<engine::CameraShakeListener>(), nullptr);
    EXPECT_EQ(go.get<engine::Animator>()->trigger, "Pop");
}

TEST(RenderContent, BadValuesNameTheField) {
    struct Case {
        const char* component;
        // Text that must occur in the error message. For the nested particle colour it is the
        // innermost name, "mode", not "main" or "startColor".
        const char* field;
    } cases[] = {{R"({"type": "MeshRenderer", "mesh": "Teapot"})", "mesh"},
                 {R"({"type": "MeshRenderer", "color": "red"})", "color"},
                 {R"({"type": "TextLabel", "align": "Middle"})", "align"},
                 {R"({"type": "LineRenderer", "points": [[0, 0]]})", "points"},
                 {R"({"type": "ParticleSystem", "burstCount": 1000})", "burstCount"},
                 {R"({"type": "ParticleSystem", "main": {"startColor": {"mode": "Rainbow"}}})", "mode"},
                 {R"({"type": "Camera", "nearPlane": 0})", "nearPlane"}};
    for (const Case& c : cases) {
        // A fresh engine for each case keeps a half-built object from one failure out of the next.
        auto e = rendertest::headlessEngine();
        const std::string text = std::string(R"({"name": "Bad", "components": [)") + c.component + "]}";
        try {
            build(*e, text.c_str());
            // Reached only if the build did not throw, which means the bad value was accepted.
            ADD_FAILURE() << "accepted " << c.component;
        } catch (const engine::ContentError& err) {
            EXPECT_NE(std::string(err.what()).find(c.field), std::string::npos) << err.what();
            // The message must also carry the source name that build() hands to the loader.
            EXPECT_NE(std::string(err.what()).find("test.json"), std::string::npos) << err.what();
        }
    }
}

TEST(PropertyBlock, OverridesTheMaterialColourOnlyForColor) {
    engine::MeshRenderer r;
    r.color = {1, 0, 0, 1};
    EXPECT_EQ(r.drawColor(), r.color);
    engine::PropertyBlock block;
    block.setColor("_Other", {0, 0, 1, 1});
    // Asking for a name that was not set gives white, not the blue stored under the other name.
    EXPECT_EQ(block.getColor("_Color"), glm::vec4(1.0f));
    block.setColor("_Color", {0, 1, 0, 1});
    r.setPropertyBlock(block);
    EXPECT_EQ(r.drawColor(), glm::vec4(0, 1, 0, 1));
    // The override changes only the colour used for drawing; the renderer's own colour stays as
    // set.
    EXPECT_EQ(r.color, glm::vec4(1, 0, 0, 1));
}

}  // namespace
