// The glyph atlas and 3D label layout: metrics, fitting numbers on cube faces, alignment.
#include "engine/render/font.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "engine/render/scene_quads.hpp"
#include "render_scene.hpp"

namespace {

using engine::render::Font;

// Loads the font's distance-field atlas and checks its metrics, its text decoding and the quads
// built from labels. Most tests share one font, loaded on first use and kept for the whole
// process; a load error is reported once, and later calls just return null without trying again.
// Label tests create a label in a headless engine, let the builder fill a quad batch and then
// measure the vertices. The test that frees the texels loads a font of its own, so the shared
// atlas stays intact for the others.
const Font* sharedFont() {
    static Font font;
    static bool tried = false;
    if (!tried) {
        tried = true;
        std::string error;
        if (!font.load(engine::render::defaultFontPath(), error)) ADD_FAILURE() << error;
    }
    return font.loaded() ? &font : nullptr;
}

// Skips when the font file is missing but fails when it exists and cannot be loaded. It declares
// the variable font in the test body and may return from it, so it belongs at the top level of a
// function returning void, not under an if without braces.
#define REQUIRE_FONT()                                                                                 \
    if (!std::filesystem::exists(engine::render::defaultFontPath())) GTEST_SKIP() << "no DejaVu font"; \
    const Font* font = sharedFont();                                                                   \
    ASSERT_NE(font, nullptr)

TEST(Font, AtlasHoldsEveryPrintableAsciiGlyph) {
    REQUIRE_FONT();
    EXPECT_GT(font->lineHeight(), float(Font::BaseSize));
    EXPECT_LT(font->descent(), 0.0f);
    for (char c = '!'; c <= '~'; ++c) {
        const auto& g = font->glyph(uint32_t(c));
        EXPECT_GT(g.advance, 0.0f) << c;
        EXPECT_GT(g.size.x, 0.0f) << c;
        EXPECT_LT(g.uvMin.x, g.uvMax.x) << c;
    }
    EXPECT_EQ(font->glyph(' ').size.x, 0.0f);
    // Missing code points fall back to a visible glyph.
    EXPECT_GT(font->glyph(0x10FFFF).size.x, 0.0f);
    // Inside the ink the field is above one half, far outside it is zero.
    const auto& dot = font->glyph('.');
    const int cx = int((dot.uvMin.x + dot.uvMax.x) * 0.5f * float(font->atlasWidth()));
    const int cy = int((dot.uvMin.y + dot.uvMax.y) * 0.5f * float(font->atlasHeight()));
    EXPECT_GT(font->atlas()[size_t(cy * font->atlasWidth() + cx)], 128);
    // The field is zero at its stored edge; the quad stops short of that, where it is already below
    // the reach of an outline (a third of the way from nothing to the outline's edge).
    const int quadLeft = int(std::lround(dot.uvMin.x * float(font->atlasWidth())));
    const int fieldLeft = quadLeft - int(Font::Spread + 1.0f - Font::QuadMargin);
    EXPECT_EQ(font->atlas()[size_t(cy * font->atlasWidth() + fieldLeft)], 0);
    EXPECT_LT(font->atlas()[size_t(cy * font->atlasWidth() + quadLeft)], 0.33f * 255.0f / 3.0f);
}

// SDL_ttf (with FreeType and HarfBuzz) is open only while an atlas is made; a later atlas opens it
// again and comes out the same. The atlas is as tall as its shelves, to a multiple of 16 rows.
TEST(Font, SdlTtfClosesOnceTheAtlasIsMadeAndAnotherAtlasComesOutTheSame) {
    REQUIRE_FONT();
    EXPECT_EQ(dlopen("libSDL2_ttf-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD), nullptr);
    Font again;
    std::string error;
    ASSERT_TRUE(again.load(engine::render::defaultFontPath(), error)) << error;
    EXPECT_EQ(dlopen("libSDL2_ttf-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD), nullptr);
    ASSERT_EQ(again.atlasHeight(), font->atlasHeight());
    EXPECT_EQ(again.atlas(), font->atlas());
    EXPECT_EQ(font->atlasHeight() % 16, 0);
    // The lowest glyph ends less than a glyph's height above the bottom (code points the font lacks
    // stand in with one it has).
    float bottom = 0.0f;
    for (uint32_t c = 32; c < 0x2800; ++c) bottom = std::max(bottom, font->glyph(c).uvMax.y);
    EXPECT_LE(bottom, 1.0f);
    EXPECT_LT((1.0f - bottom) * float(font->atlasHeight()), float(Font::BaseSize) * 2.0f);
}

TEST(Font, EveryCubeNumberFitsACubeFace) {
    REQUIRE_FONT();
    // Doubles from 2 up to 4194304, which is 2 to the 22nd: one to seven digits.
    for (long long n = 2; n <= 4194304; n *= 2) {
        const std::string text = std::to_string(n);
        float width = 0.0f;
        // The scale turns font units into label units for a height of 0.5 and a width limit of
        // 0.8; the resulting width comes back in the last argument.
        const float scale = engine::render::fitLabelScale(*font, text, 0.5f, 0.8f, width);
        EXPECT_LE(width, 0.8f + 1e-5f) << text;
        EXPECT_LE(font->lineHeight() * scale, 0.5f + 1e-5f) << text;
        if (n < 100) {
            EXPECT_FLOAT_EQ(font->lineHeight() * scale, 0.5f) << text;  // short numbers keep their size
        }
    }
}

TEST(Font, Utf8DecodesMultiByteAndSurvivesMalformedInput) {
    // One, two, three and four byte sequences, then a byte that can't start a character, then a
    // three byte sequence cut short. The cut sequence yields one replacement character, not two.
    const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF\xE2\x82";
    std::vector<uint32_t> cps;
    // nextCodepoint moves i forward itself. It must do so on malformed bytes too, or this loop
    // would not end.
    for (size_t i = 0; i < s.size();) cps.push_back(engine::render::nextCodepoint(s, i));
    const std::vector<uint32_t> expected = {'a', 0xE9, 0x20AC, 0x1F600, 0xFFFD, 0xFFFD};
    EXPECT_EQ(cps, expected);
}

// Label quads in the label object's local frame (the object sits at the origin, unrotated).
struct Extent {
    // The bounds start inside out, so the first vertex replaces them all.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    float z = 0.0f;
    size_t quads = 0;
};
Extent labelExtent(const Font& font, const std::string& text, engine::TextAlign align, bool outline = false) {
    auto e = rendertest::headlessEngine();
    auto& label = e->objects().create("Label").add<engine::TextLabel>();
    label.text = text;
    label.size = 0.5f;
    label.maxWidth = 0.8f;
    label.align = align;
    label.outline = outline;
    engine::render::QuadBatch batch;
    engine::render::buildLabels(batch, font);
    Extent x;
    x.quads = batch.quadCount();
    // Glyph quads reach past the ink by a margin; take it off to get the ink box.
    float width = 0.0f;
    const float pad = Font::QuadMargin * engine::render::fitLabelScale(font, text, 0.5f, 0.8f, width);
    for (const auto& v : batch.vertices()) {
        x.minX = std::min(x.minX, v.position.x + pad);
        x.maxX = std::max(x.maxX, v.position.x - pad);
        x.minY = std::min(x.minY, v.position.y + pad);
        x.maxY = std::max(x.maxY, v.position.y - pad);
        x.z = v.position.z;
    }
    return x;
}

TEST(TextLabel, LabelsTurnedAwayFromTheViewerMakeNoQuads) {
    REQUIRE_FONT();
    auto e = rendertest::headlessEngine();
    auto& label = e->objects().create("Label").add<engine::TextLabel>();
    label.text = "64";
    label.size = 0.5f;
    struct Case {
        glm::vec3 viewer;
        size_t quads;
    } cases[] = {{{0, 0, 5}, 2}, {{3, 1, 0.5f}, 2}, {{0, 0, -5}, 0}, {{5, 0, 0}, 0}};
    // Two digits make two quads while the viewer is on the +z side, even at a shallow angle. A
    // viewer behind the label or exactly in its plane gets none.
    for (const Case& c : cases) {
        engine::render::QuadBatch batch;
        const engine::render::ViewInfo view{c.viewer, {1, 0, 0}, {0, 1, 0}};
        engine::render::buildLabels(batch, *font, &view);
        EXPECT_EQ(batch.quadCount(), c.quads) << c.viewer.x << "," << c.viewer.y << "," << c.viewer.z;
    }
}

TEST(TextLabel, QuadsAreCentredInTheLocalXYPlaneAndInsideTheMaximumWidth) {
    REQUIRE_FONT();
    const Extent x = labelExtent(*font, "4194304", engine::TextAlign::Center);
    EXPECT_EQ(x.quads, 7u);
    EXPECT_LE(x.maxX - x.minX, 0.8f);
    EXPECT_NEAR(x.minX + x.maxX, 0.0f, 0.05f);
    EXPECT_GT(x.maxY, 0.0f);
    EXPECT_LT(x.minY, 0.0f);
    EXPECT_GT(x.z, 0.0f);  // lifted a hair towards the readable side
    EXPECT_LT(x.z, 0.01f);
}

// An outline shares its fill's quads: the fill's colour on the vertices, the outline's colour and
// dilation in the param, packed so that the shader can take them apart exactly.
TEST(TextLabel, AnOutlinedLabelDrawsEachGlyphOnceWithItsOutlineInTheParam) {
    REQUIRE_FONT();
    auto e = rendertest::headlessEngine();
    auto& label = e->objects().create("Label").add<engine::TextLabel>();
    label.text = "64";
    label.size = 0.5f;
    label.color = {1.0f, 1.0f, 1.0f, 0.5f};
    label.outline = true;
    label.outlineColor = {0.2f, 0.4f, 0.6f, 0.8f};
    engine::render::QuadBatch batch;
    engine::render::buildLabels(batch, *font);
    ASSERT_EQ(batch.quadCount(), 2u);
    for (const auto& v : batch.vertices()) {
        EXPECT_EQ(v.color, engine::render::packColor(label.color));
        EXPECT_EQ(int(v.param.x), int(engine::render::QuadMode::OutlinedGlyph));
        EXPECT_GT(v.param.y, 0.0f);
        const auto rgb = uint32_t(v.param.z);
        EXPECT_EQ(float(rgb), v.param.z) << "a whole number";
        EXPECT_EQ(rgb & 0xFFu, 51u);
        EXPECT_EQ((rgb >> 8) & 0xFFu, 102u);
        EXPECT_EQ(rgb >> 16, 153u);
        EXPECT_FLOAT_EQ(v.param.w, 0.4f) << "the outline fades with the label";
    }
}

TEST(QuadBatch, OutlineColoursPackExactlyIntoOneFloat) {
    const glm::vec4 cases[] = {{0, 0, 0, 1},
                               {1, 1, 1, 0},
                               {1, 0, 0, 1},
                               {0, 0, 1, 1},
                               {0.5f, 0.25f, 0.75f, 0.3f},
                               {2.0f, -1.0f, 0.999f, 1.5f}};
    for (const glm::vec4& c : cases) {
        const glm::vec4 p = engine::render::outlinedGlyphParam(c, 0.2f);
        const uint32_t packed = engine::render::packColor(c);
        const float rgb = p.z;
        // As the vertex shader takes it apart.
        EXPECT_EQ(uint32_t(std::fmod(rgb, 256.0f)), packed & 0xFFu);
        EXPECT_EQ(uint32_t(std::fmod(std::floor(rgb / 256.0f), 256.0f)), (packed >> 8) & 0xFFu);
        EXPECT_EQ(uint32_t(std::floor(rgb / 65536.0f)), (packed >> 16) & 0xFFu);
        EXPECT_FLOAT_EQ(p.w, glm::clamp(c.a, 0.0f, 1.0f));
        EXPECT_FLOAT_EQ(p.y, 0.2f);
    }
}

TEST(TextLabel, AlignmentPutsTheTextOnEitherSideOfTheOrigin) {
    REQUIRE_FONT();
    const Extent left = labelExtent(*font, "128", engine::TextAlign::Left);
    const Extent right = labelExtent(*font, "128", engine::TextAlign::Right);
    // Left-aligned text starts at the origin and runs towards +x; right-aligned text ends there.
    EXPECT_GT(left.minX, -0.05f);
    EXPECT_LT(right.maxX, 0.05f);
    EXPECT_NEAR(left.maxX - left.minX, right.maxX - right.minX, 1e-4f);
}

// Seen with these camera ups, an upright label's text runs along the turn that stands closest to them.
TEST(TextLabel, UprightLabelsTurnByQuarterTurnsToTheCamerasUp) {
    REQUIRE_FONT();
    auto e = rendertest::headlessEngine();
    auto& label = e->objects().create("Label").add<engine::TextLabel>();
    label.text = "7";
    label.size = 0.5f;
    label.upright = true;
    struct Case {
        glm::vec3 up;
        glm::vec3 textUp;  // where the glyph's top lies from its centre
    } cases[] = {{{0, 1, 0}, {0, 1, 0}},
                 {{0, -1, 0}, {0, -1, 0}},
                 {{1, 0.2f, 0}, {1, 0, 0}},
                 {{-1, 0, 0}, {-1, 0, 0}}};
    for (const Case& c : cases) {
        engine::render::QuadBatch batch;
        // The middle value is the viewer's right. For up = (1, 0.2, 0) the cross product gives
        // (0.2, -1, 0), and the nearest quarter turn puts the glyph's top towards +x.
        const engine::render::ViewInfo view{{0, 0, 5}, glm::cross(c.up, glm::vec3(0, 0, 1)), c.up};
        engine::render::buildLabels(batch, *font, &view);
        // Fatal, because the code below reads four vertices.
        ASSERT_EQ(batch.quadCount(), 1u);
        // The quad's first two corners are the glyph's top edge.
        const auto& v = batch.vertices();
        const glm::vec3 centre = (v[0].position + v[1].position + v[2].position + v[3].position) * 0.25f;
        const glm::vec3 top = (v[0].position + v[1].position) * 0.5f - centre;
        EXPECT_GT(glm::dot(glm::normalize(top), c.textUp), 0.99f) << c.up.x << "," << c.up.y;
    }
}

TEST(TextLabel, TooWideTextNarrowsBeforeItShrinks) {
    REQUIRE_FONT();
    auto e = rendertest::headlessEngine();
    auto& label = e->objects().create("Label").add<engine::TextLabel>();
    label.text = "2048";
    label.size = 0.5f;
    label.maxWidth = 0.5f;
    auto extent = [&](float squeeze) {
        // At 1 the text may only shrink as a whole; at 0.6 it may first be narrowed to that share
        // of its width.
        label.minSqueeze = squeeze;
        engine::render::QuadBatch batch;
        engine::render::buildLabels(batch, *font);
        glm::vec2 lo(1e9f), hi(-1e9f);
        for (const auto& v : batch.vertices()) {
            lo = glm::min(lo, glm::vec2(v.position));
            hi = glm::max(hi, glm::vec2(v.position));
        }
        return hi - lo;
    };
    const glm::vec2 uniform = extent(1.0f), narrowed = extent(0.6f);
    // These extents still include the glyph padding, which differs between the two scales, hence
    // the wide tolerance.
    EXPECT_NEAR(narrowed.x, uniform.x, 0.08f) << "both fit the same width";
    EXPECT_GT(narrowed.y, uniform.y * 1.3f) << "the narrowed text keeps more of its height";
}

// The renderer frees the texels once they are on the GPU; text must not vanish with them.
TEST(TextLabel, AFontWithoutItsTexelsStillLaysOutTheSameQuads) {
    if (!std::filesystem::exists(engine::render::defaultFontPath())) GTEST_SKIP() << "no DejaVu font";
    Font font;
    std::string error;
    ASSERT_TRUE(font.load(engine::render::defaultFontPath(), error)) << error;
    const Extent before = labelExtent(font, "2048", engine::TextAlign::Center);
    // A copy, so that the comparison after freeing is with the old values and not with the same
    // glyph.
    const engine::render::Glyph g = font.glyph('8');
    font.freePixels();
    EXPECT_TRUE(font.atlas().empty());
    EXPECT_TRUE(font.loaded());
    const Extent after = labelExtent(font, "2048", engine::TextAlign::Center);
    EXPECT_GT(after.quads, 0u);
    EXPECT_EQ(after.quads, before.quads);
    // Exact equality is meant: the layout has to come from the kept metrics, so nothing may
    // differ.
    EXPECT_EQ(after.minX, before.minX);
    EXPECT_EQ(after.maxY, before.maxY);
    EXPECT_EQ(font.glyph('8').uvMin, g.uvMin);
    EXPECT_EQ(font.glyph('8').uvMax, g.uvMax);
}

}  // namespace
