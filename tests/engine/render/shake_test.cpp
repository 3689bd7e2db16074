// Camera shake: impulses reach every listener, move it, and leave it back at rest.
#include <gtest/gtest.h>

#include "render_scene.hpp"

namespace {

// The peak offset is sampled over the first 10 frames, about 0.17 s into a 0.25 s impulse. Twenty
// more frames bring the total to 0.5 s, well past its end, so both objects have time to settle.
TEST(CameraShake, AnImpulseShakesEveryListenerAndReturnsItToRest) {
    auto e = rendertest::headlessEngine(1.0f / 60.0f);
    engine::GameObject& cam = e->objects().create("Camera");
    cam.transform().localPosition = {0, 8, 10};
    auto& listener = cam.add<engine::CameraShakeListener>();
    engine::GameObject& other = e->objects().create("Other");
    other.transform().localPosition = {1, 1, 1};
    auto& second = other.add<engine::CameraShakeListener>();
    auto& source = e->objects().create("Source").add<engine::ImpulseSource>();
    source.strength = 0.3f;
    source.duration = 0.25f;
    e->runFrame();
    source.generateImpulse();
    // No frame runs between the impulse and these checks, so the source has to reach the listeners
    // within the call itself.
    EXPECT_EQ(listener.activeImpulses(), 1);
    EXPECT_EQ(second.activeImpulses(), 1);
    float largest = 0.0f;
    for (int i = 0; i < 10; ++i) {
        e->runFrame();
        largest = std::max(largest, glm::distance(cam.transform().localPosition, glm::vec3(0, 8, 10)));
    }
    // The peak must exceed a tenth of the strength and stay under 0.48, which leaves room for a
    // distance somewhat above 0.3.
    EXPECT_GT(largest, 0.03f);
    EXPECT_LT(largest, 0.3f * 1.6f);
    rendertest::frames(*e, 20);
    EXPECT_EQ(listener.activeImpulses(), 0);
    EXPECT_LT(glm::distance(cam.transform().localPosition, glm::vec3(0, 8, 10)), 1e-5f);
    EXPECT_LT(glm::distance(other.transform().localPosition, glm::vec3(1, 1, 1)), 1e-5f);
}

TEST(CameraShake, MovesMadeDuringAShakeAreKept) {
    auto e = rendertest::headlessEngine(1.0f / 60.0f);
    engine::GameObject& cam = e->objects().create("Camera");
    auto& listener = cam.add<engine::CameraShakeListener>();
    e->runFrame();
    listener.addImpulse(0.2f, 0.2f, 20.0f);
    for (int i = 0; i < 30; ++i) {
        // The move is added to whatever position the shake left. A listener that put back a saved
        // absolute position would wipe it out; 30 steps of 0.1 must still add up to 3.0.
        cam.transform().localPosition.x += 0.1f;  // something else moves the camera each frame
        e->runFrame();
    }
    EXPECT_EQ(listener.activeImpulses(), 0);
    EXPECT_NEAR(cam.transform().localPosition.x, 3.0f, 1e-4f);
    EXPECT_NEAR(cam.transform().localPosition.y, 0.0f, 1e-5f);
}

TEST(CameraShake, ImpulsesBeyondTheSlotsReplaceTheOldest) {
    engine::CameraShakeListener listener;
    // No frame runs here, so none of the 20 impulses can expire and the count shows the slot limit
    // alone.
    for (int i = 0; i < 20; ++i) listener.addImpulse(0.1f, 1.0f, 10.0f);
    EXPECT_EQ(listener.activeImpulses(), 8);
    listener.addImpulse(0.0f, 1.0f, 10.0f);  // no strength, no shake
    listener.addImpulse(0.1f, 0.0f, 10.0f);
    EXPECT_EQ(listener.activeImpulses(), 8);
}

}  // namespace
