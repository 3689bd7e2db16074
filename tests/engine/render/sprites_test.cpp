// The procedural sprite atlas: every named icon is painted, unknown names are the rounded panel.
#include "engine/render/sprites.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using engine::render::SpriteAtlas;
using engine::render::SpriteRef;

const SpriteAtlas& atlas() {
    static SpriteAtlas a = [] {
        SpriteAtlas s;
        s.build();
        return s;
    }();
    return a;
}

// Share of the icon's cell that has ink, and its mean colour there.
float coverage(const SpriteRef& ref, glm::vec3& mean) {
    const SpriteAtlas& a = atlas();
    const int x0 = int(ref.uvMin.x * float(a.width())), y0 = int(ref.uvMin.y * float(a.height()));
    float ink = 0.0f;
    int solid = 0;
    mean = glm::vec3(0.0f);
    for (int y = y0; y < y0 + SpriteAtlas::Cell; ++y)
        for (int x = x0; x < x0 + SpriteAtlas::Cell; ++x) {
            const uint8_t* p = &a.pixels()[(size_t(y) * size_t(a.width()) + size_t(x)) * 4];
            const float alpha = float(p[3]) / 255.0f;
            ink += alpha;
            if (p[3] > 200) {
                mean += glm::vec3(p[0], p[1], p[2]) / float(p[3]);
                ++solid;
            }
        }
    if (solid > 0) mean /= float(solid);
    return ink / float(SpriteAtlas::Cell * SpriteAtlas::Cell);
}

TEST(SpriteAtlas, EveryNamedIconHasInkInsideItsCell) {
    const char* names[] = {"bomb", "ramp", "sound", "vibrate", "skin", "coin",
                           "play", "next", "lock",  "check",   "star"};
    std::vector<std::string_view> all = SpriteAtlas::iconNames();
    for (const char* name : names) EXPECT_NE(std::find(all.begin(), all.end(), name), all.end()) << name;
    for (std::string_view name : all) {
        const SpriteRef ref = atlas().find(name);
        ASSERT_EQ(ref.shape, SpriteRef::Shape::Icon) << name;
        glm::vec3 mean;
        const float ink = coverage(ref, mean);
        EXPECT_GT(ink, 0.08f) << name;
        // A skin's tile is a whole picture; anything else that fills its cell is a painting fault.
        EXPECT_LT(ink, name.substr(0, 5) == "tile_" ? 0.9f : 0.8f) << name;
    }
    // Premultiplied: no channel exceeds alpha.
    for (size_t i = 0; i < atlas().pixels().size(); i += 4)
        for (int c = 0; c < 3; ++c) ASSERT_LE(atlas().pixels()[i + size_t(c)], atlas().pixels()[i + 3]);
}

TEST(SpriteAtlas, ColouredIconsKeepTheirColoursAndPlainOnesAreWhiteForTinting) {
    glm::vec3 coin, play;
    coverage(atlas().find("coin"), coin);
    coverage(atlas().find("play"), play);
    EXPECT_GT(coin.r, coin.b + 0.4f);  // golden
    EXPECT_NEAR(play.r, 1.0f, 0.02f);
    EXPECT_NEAR(play.b, 1.0f, 0.02f);
}

TEST(SpriteAtlas, PanelsAndCirclesAreShapesAndUnknownNamesArePanels) {
    EXPECT_EQ(atlas().find("rounded").shape, SpriteRef::Shape::Rounded);
    EXPECT_EQ(atlas().find("circle").shape, SpriteRef::Shape::Circle);
    EXPECT_EQ(atlas().find("no-such-picture").shape, SpriteRef::Shape::Rounded);
    EXPECT_EQ(atlas().find("").shape, SpriteRef::Shape::Rounded);
    // Distinct icons have distinct cells.
    EXPECT_NE(atlas().find("bomb").uvMin, atlas().find("star").uvMin);
}

// The renderer frees the pixels once they are on the GPU; icons keep their cells.
TEST(SpriteAtlas, AnAtlasWithoutItsPixelsFindsTheSameCells) {
    SpriteAtlas a;
    a.build();
    a.freePixels();
    EXPECT_TRUE(a.pixels().empty());
    for (std::string_view name : SpriteAtlas::iconNames()) {
        const SpriteRef ref = a.find(name), kept = atlas().find(name);
        EXPECT_EQ(ref.shape, SpriteRef::Shape::Icon) << name;
        EXPECT_EQ(ref.uvMin, kept.uvMin) << name;
        EXPECT_EQ(ref.uvMax, kept.uvMax) << name;
    }
}

}  // namespace
