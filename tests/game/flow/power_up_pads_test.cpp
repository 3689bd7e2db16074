// The power-up pads in every skin's scene: fully on screen in the default and in narrow windows, with
// their pictures, and an empty stock whose video pays nothing stays empty.
#include <gtest/gtest.h>

#include "engine/render/render.hpp"
#include "engine/render/sprites.hpp"
#include "game/flow/power_up_button.hpp"
#include "monetization/ads.hpp"
#include "support/harness.hpp"

using namespace Oxbrine;

namespace {

// Does the projection by hand, so a window size can be tried without resizing the real window.
// Dividing by w gives coordinates from -1 to 1, which are then scaled to pixels with y turned
// over. In a 540 by 960 window the centre (0, 0) lands on (270, 480), and y = 1 lands on row 0,
// the top.
glm::vec2 project(const engine::Camera& cam, const glm::vec3& p, glm::vec2 screen) {
    const glm::vec4 clip = cam.projectionMatrix(screen.x / screen.y) * cam.viewMatrix() * glm::vec4(p, 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return {(ndc.x + 1.0f) * 0.5f * screen.x, (1.0f - ndc.y) * 0.5f * screen.y};
}

// Looks for a picture of exactly this name among the atlas icons; a sprite name without a picture
// gives false.
bool painted(const std::string& name) {
    for (std::string_view n : engine::render::SpriteAtlas::iconNames())
        if (n == name) return true;
    return false;
}

}  // namespace

TEST(PowerUpPads, EveryScenesPadsSitInsideDefaultAndNarrowWindowsWithTheirPictures) {
    const glm::vec2 windows[] = {{540, 960}, {360, 1000}, {320, 1000}, {1080, 1920}};
    // The number of skins is known only once a game is running, so the loop starts with a count of
    // 1 and takes the real one during its first pass.
    for (int skin = 0, skins = 1; skin < skins; ++skin) {
        oxtest::Game g;
        // Set before the level starts, so that the level opens in the scene of this skin.
        Progress::SetCurrentSkin(skin);
        g.startLevel();
        skins = int(g.data().Skins.size());
        SCOPED_TRACE(g.rt()->CurrentSkin->Name);
        for (PowerUpButton* pad : {static_cast<PowerUpButton*>(g.scene().BombButton.get()),
                                   static_cast<PowerUpButton*>(g.scene().RampButton.get())}) {
            ASSERT_NE(pad, nullptr);
            auto* picture = pad->gameObject().getInChildren<engine::SpriteRenderer>();
            ASSERT_NE(picture, nullptr) << "the pad shows a picture";
            EXPECT_TRUE(painted(picture->sprite)) << picture->sprite;
            // The pad's press box and the stock label above it.
            const engine::Transform& t = pad->transform();
            // The box gives 2 x 2 x 2 = 8 corners and the label one more point, so each pad is
            // tested with 9 points in each of the 4 windows.
            std::vector<glm::vec3> points;
            for (float x : {-0.65f, 0.65f})
                for (float y : {0.0f, 0.6f})
                    for (float z : {-0.65f, 0.65f}) points.push_back(t.position() + glm::vec3(x, y, z));
            points.push_back(pad->Amount->transform().position() + glm::vec3(0, 0.25f, 0));
            // The narrowest shape is the hardest: 320 / 1000 = 0.32 against 540 / 960 = 0.5625,
            // which leaves less of the scene's width in view.
            for (glm::vec2 w : windows) {
                SCOPED_TRACE(w.x);
                for (const glm::vec3& p : points) {
                    const glm::vec2 s = project(g.camera(), p, w);
                    EXPECT_GE(s.x, 0.0f);
                    EXPECT_LE(s.x, w.x);
                    EXPECT_GE(s.y, 0.0f);
                    EXPECT_LE(s.y, w.y);
                }
            }
        }
    }
}

TEST(PowerUpPads, AnEmptyStockWhoseVideoFailsStaysEmptyAndPlacesNothing) {
    services::AdProfile p;
    // With a fill rate of zero no rewarded video can be had, so the press on the empty pad leads
    // to the failure path.
    p.rewarded.fillRate = 0.0;
    for (bool bomb : {true, false}) {
        SCOPED_TRACE(bomb ? "bomb" : "ramp");
        oxtest::AdGame g(p);
        if (bomb)
            Progress::SetBombWasGranted(true);
        else
            Progress::SetRampWasGranted(true);
        g.start();
        oxtest::startPlaying(g);
        g.frames(2);
        // Kept to compare identity later: a bomb would have replaced this cube, so the same
        // pointer means that nothing was placed.
        const CubeView* launch = g.launchCube();
        PowerUpButton* pad = bomb ? static_cast<PowerUpButton*>(g.scene().BombButton.get())
                                  : static_cast<PowerUpButton*>(g.scene().RampButton.get());
        // Counted right before the press, so lines logged during start-up cannot pass for the
        // failure message.
        const size_t logs = g.logs.size();
        g.pointer.position = g.screenOf(pad->transform().position());
        g.pointer.held = true;
        g.frame();
        // The press lasts one frame. The second that follows lets the release be seen and the
        // failed request come back before the stock is read.
        g.pointer.held = false;
        g.framesFor(1.0);
        EXPECT_EQ(bomb ? Progress::BombAmount() : Progress::RampAmount(), 0);
        EXPECT_EQ(g.launchCube(), launch);
        EXPECT_FALSE(g.rt()->Ramp.alive());
        EXPECT_GT(g.logs.size(), logs) << "the failure is logged";
    }
}
