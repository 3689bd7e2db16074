// Camera rays and projections without a window.
#include <gtest/gtest.h>

#include "render_scene.hpp"

namespace {

using rendertest::camera;

// Checks the two directions of the camera mapping, pixels to world rays and world points to
// pixels, plus the projection's aspect rule and the choice of the main camera. The tests place
// cameras with an eye point and a target in a headless engine, whose screen is 540 by 960 pixels
// with y running down from the top. Rays are compared with the camera's own rotation, and the
// round trip then ties the two mappings to each other.
TEST(Camera, CentreRayRunsAlongTheCameraMinusZ) {
    auto e = rendertest::headlessEngine();
    engine::Camera& cam = camera(*e, {0, 6, 9}, {0, 0, -1});
    const engine::Ray ray = cam.screenPointToRay({270.0f, 480.0f});
    const glm::vec3 forward = cam.transform().rotation() * glm::vec3(0, 0, -1);
    EXPECT_NEAR(glm::dot(ray.direction, forward), 1.0f, 1e-5f);
    EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);
    // The ray starts near the camera (on the near plane) and passes through the point looked at.
    EXPECT_LT(glm::distance(ray.origin, cam.transform().position()), cam.nearPlane * 1.5f);
    const glm::vec3 toTarget = glm::normalize(glm::vec3(0, 0, -1) - ray.origin);
    EXPECT_NEAR(glm::dot(toTarget, ray.direction), 1.0f, 1e-4f);
}

TEST(Camera, RaysThroughTheEdgesGoRightLeftUpAndDown) {
    auto e = rendertest::headlessEngine();
    engine::Camera& cam = camera(*e, {0, 0, 10}, {0, 0, 0});  // looks down -z with +x to the right
    struct Case {
        glm::vec2 point;
        glm::vec3 way;
    } cases[] = {
        {{540, 480}, {1, 0, 0}}, {{0, 480}, {-1, 0, 0}}, {{270, 0}, {0, 1, 0}}, {{270, 960}, {0, -1, 0}}};
    for (const Case& c : cases) {
        const engine::Ray ray = cam.screenPointToRay(c.point);
        // Dots with a world axis work here because this camera is unrotated; pixel y = 0 must give
        // a ray towards +y.
        EXPECT_GT(glm::dot(ray.direction, c.way), 0.2f) << c.point.x << "," << c.point.y;
    }
    // The top edge is half the vertical field of view above the axis.
    const engine::Ray top = cam.screenPointToRay({270, 0});
    EXPECT_NEAR(glm::degrees(std::atan2(top.direction.y, -top.direction.z)), cam.fieldOfView * 0.5f, 1e-3f);
}

TEST(Camera, BelowItsMinimumAspectTheViewKeepsItsWidth) {
    auto e = rendertest::headlessEngine();
    engine::Camera& cam = camera(*e, {0, 0, 10}, {0, 0, 0});
    // 0.5625 is 540 / 960, the shape of the screen used by the other tests.
    cam.minAspect = 0.5625f;
    // The horizontal half-extent at unit depth: tan(half the horizontal field of view).
    auto halfWidth = [&](float aspect) { return 1.0f / cam.projectionMatrix(aspect)[0][0]; };
    // Element [1][1] of a perspective matrix is one over the tangent of half the vertical angle,
    // so its inverse is the half-height at unit depth.
    auto halfHeight = [&](float aspect) { return 1.0f / cam.projectionMatrix(aspect)[1][1]; };
    const float vertical = std::tan(glm::radians(cam.fieldOfView * 0.5f));
    EXPECT_NEAR(halfHeight(0.5625f), vertical, 1e-5f) << "at the minimum the field of view is as set";
    EXPECT_NEAR(halfHeight(1.0f), vertical, 1e-5f) << "wider windows are untouched";
    // Half-width is aspect times half-height, so at 0.36 the half-height has to grow by 0.5625 /
    // 0.36 = 1.5625 to keep the width.
    EXPECT_NEAR(halfWidth(0.36f), halfWidth(0.5625f), 1e-5f) << "a narrow window sees as wide";
    EXPECT_GT(halfHeight(0.36f), vertical) << "and more of the height";
    cam.minAspect = 0.0f;
    EXPECT_LT(halfWidth(0.36f), halfWidth(0.5625f)) << "without a minimum the sides are cut";
}

TEST(Camera, WorldToScreenPointRoundTripsThroughScreenPointToRay) {
    auto e = rendertest::headlessEngine();
    engine::Camera& cam = camera(*e, {1, 7, 8}, {0, 0, -2});
    const glm::vec3 points[] = {{0, 0, -2}, {2.5f, 0.5f, -4}, {-3, 1, 1}, {0.2f, -1, -8}};
    for (const glm::vec3& p : points) {
        const glm::vec3 s = cam.worldToScreenPoint(p);
        const engine::Ray ray = cam.screenPointToRay(glm::vec2(s));
        // The point on the ray nearest to p. The direction has unit length, so the dot product is
        // a distance along the ray.
        const glm::vec3 back = ray.origin + ray.direction * glm::dot(p - ray.origin, ray.direction);
        EXPECT_LT(glm::distance(back, p), 1e-3f) << p.x << "," << p.y << "," << p.z;
        // z is the depth along the view direction.
        const glm::vec3 forward = cam.transform().rotation() * glm::vec3(0, 0, -1);
        // Depth is measured along the view axis, not as the distance to the camera; the two differ
        // for points off the axis.
        EXPECT_NEAR(s.z, glm::dot(p - cam.transform().position(), forward), 1e-4f);
    }
}

TEST(Camera, MainIsTheFirstActiveCamera) {
    auto e = rendertest::headlessEngine();
    // The lookup is static and takes no engine, so cameras from earlier tests in the same process
    // must be gone by now.
    EXPECT_EQ(engine::Camera::main(), nullptr);
    engine::Camera& first = camera(*e, {0, 0, 5}, {0, 0, 0});
    engine::Camera& second = camera(*e, {0, 0, 6}, {0, 0, 0});
    EXPECT_EQ(engine::Camera::main(), &first);
    first.gameObject().setActive(false);
    EXPECT_EQ(engine::Camera::main(), &second);
    engine::destroy(second.gameObject());
    e->objects().destroyMarked();
    // The first camera still exists here but is inactive, so it must not be returned.
    EXPECT_EQ(engine::Camera::main(), nullptr);
}

}  // namespace
