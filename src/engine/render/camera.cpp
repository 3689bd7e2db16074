// Camera projection math, usable without a window: rays from screen points and back.
#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/engine.hpp"
#include "engine/render/scene_lists.hpp"

namespace engine {

namespace {

glm::vec2 currentScreenSize() {
    if (Engine* e = hasContext() ? context().engine() : nullptr) {
        const glm::vec2 s = e->backend().screenSize();
        if (s.x > 0.0f && s.y > 0.0f) return s;
    }
    // Without an engine or a usable size, a fixed portrait size keeps the callers' divisions by
    // width and height valid.
    return {540.0f, 960.0f};
}

}  // namespace

glm::mat4 Camera::viewMatrix() const {
    // Scale is left out, so a scaled object does not distort the view.
    const glm::mat4 world = glm::translate(glm::mat4(1.0f), transform().position()) *
                            glm::mat4_cast(glm::normalize(transform().rotation()));
    return glm::inverse(world);
}

glm::mat4 Camera::projectionMatrix(float aspect) const {
    float fov = glm::radians(glm::clamp(fieldOfView, 1.0f, 179.0f));
    const float n = std::max(nearPlane, 1e-4f);
    // Keeps far beyond near; equal planes would divide by zero in the projection.
    const float f = std::max(farPlane, n * 1.001f);
    aspect = aspect > 0.0f ? aspect : 1.0f;
    // On a screen narrower than minAspect the vertical angle widens to keep the horizontal extent.
    // With minAspect 0.5, aspect 0.25 and 60 degrees, the tangent doubles and the angle becomes
    // about 98.
    if (aspect < minAspect)
        fov = std::min(2.0f * std::atan(std::tan(fov * 0.5f) * minAspect / aspect), glm::radians(170.0f));
    return glm::perspective(fov, aspect, n, f);
}

Ray Camera::screenPointToRay(const glm::vec2& p) const {
    const glm::vec2 screen = currentScreenSize();
    const glm::mat4 inv = glm::inverse(projectionMatrix(screen.x / screen.y) * viewMatrix());
    // Screen y grows downwards and NDC y upwards, hence the flip: on 540 by 960, (270, 0) maps to
    // (0, 1).
    const glm::vec2 ndc(2.0f * p.x / screen.x - 1.0f, 1.0f - 2.0f * p.y / screen.y);
    glm::vec4 nearPt = inv * glm::vec4(ndc, -1.0f, 1.0f);
    glm::vec4 farPt = inv * glm::vec4(ndc, 1.0f, 1.0f);
    nearPt /= nearPt.w;
    farPt /= farPt.w;
    // The ray starts on the near plane, not at the camera's position.
    return {glm::vec3(nearPt), glm::normalize(glm::vec3(farPt - nearPt))};
}

glm::vec3 Camera::worldToScreenPoint(const glm::vec3& world) const {
    const glm::vec2 screen = currentScreenSize();
    const glm::vec4 clip = projectionMatrix(screen.x / screen.y) * viewMatrix() * glm::vec4(world, 1.0f);
    const glm::vec3 forward = transform().rotation() * glm::vec3(0, 0, -1);
    const float depth = glm::dot(world - transform().position(), forward);
    // A point level with the camera has w near zero and no projection, so the screen centre stands
    // in.
    if (std::abs(clip.w) < 1e-9f) return {screen * 0.5f, depth};
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    // Behind the camera x and y come out mirrored; only a negative depth tells the caller.
    return {(ndc.x + 1.0f) * 0.5f * screen.x, (1.0f - ndc.y) * 0.5f * screen.y, depth};
}

Camera* Camera::main() {
    for (Camera* c : render::sceneLists().cameras)
        if (c->isActiveAndEnabled()) return c;
    return nullptr;
}

void Camera::awake() {
    // Disabled cameras stay listed until onDestroy, which is why main() checks each one.
    render::listAdd(render::sceneLists().cameras, this);
}
void Camera::onDestroy() {
    render::listRemove(render::sceneLists().cameras, this);
}

}  // namespace engine
