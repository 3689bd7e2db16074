/*
 * Stores placement relative to the parent and derives world values on demand. Nothing is cached:
 * the world getters recurse through parent() up to the root, so they follow edits to an ancestor's
 * fields at once and cost more with depth. The world setters undo the parent's world transform and
 * write only the local field.
 */
#include "engine/scene/transform.hpp"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/scene/game_object.hpp"

namespace engine {

glm::quat quatFromEuler(const glm::vec3& d) {
    const glm::vec3 r = glm::radians(d);
    const glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
    const glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
    const glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    return qy * qx * qz;
}

glm::vec3 eulerFromQuat(const glm::quat& q) {
    // R = Ry * Rx * Rz; glm matrices are indexed [column][row].
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    const float sx = -m[2][1];
    float x, y, z;
    // Near x = ±90 degrees, y and z turn about the same axis, so the other branch fixes z at 0 and
    // gives y the whole turn.
    if (std::abs(sx) < 0.99999f) {
        x = std::asin(sx);
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        x = sx > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    glm::vec3 deg = glm::degrees(glm::vec3(x, y, z));
    // One wrap is enough, as the angles lie within ±180: -90 becomes 270. A tiny negative angle
    // can round to exactly 360 when added, which the second test turns into 0.
    for (int i = 0; i < 3; ++i) {
        if (deg[i] < 0.0f) deg[i] += 360.0f;
        if (deg[i] >= 360.0f) deg[i] -= 360.0f;
    }
    return deg;
}

Transform* Transform::parent() const {
    GameObject* p = owner_.parent();
    return p ? &p->transform() : nullptr;
}

glm::mat4 Transform::localMatrix() const {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), localPosition);
    m *= glm::mat4_cast(localRotation);
    return glm::scale(m, localScale);
}

glm::mat4 Transform::localToWorld() const {
    const Transform* p = parent();
    return p ? p->localToWorld() * localMatrix() : localMatrix();
}

glm::vec3 Transform::position() const {
    const Transform* p = parent();
    return p ? glm::vec3(p->localToWorld() * glm::vec4(localPosition, 1.0f)) : localPosition;
}

void Transform::setPosition(const glm::vec3& world) {
    const Transform* p = parent();
    localPosition = p ? glm::vec3(glm::inverse(p->localToWorld()) * glm::vec4(world, 1.0f)) : world;
}

glm::quat Transform::rotation() const {
    const Transform* p = parent();
    return p ? p->rotation() * localRotation : localRotation;
}

void Transform::setRotation(const glm::quat& world) {
    const Transform* p = parent();
    localRotation = glm::normalize(p ? glm::inverse(p->rotation()) * world : world);
}

// Yaw comes first and roll stays zero: (1, 0, 0) gives yaw 90, and (0, 1, 0) gives pitch -90,
// since positive pitch tips forward downwards. A near-zero or NaN direction leaves the rotation
// unchanged.
void Transform::setForward(const glm::vec3& dir) {
    const float len = glm::length(dir);
    if (!(len > 1e-6f)) return;
    const glm::vec3 f = dir / len;
    const float yaw = std::atan2(f.x, f.z);
    const float pitch = -std::asin(glm::clamp(f.y, -1.0f, 1.0f));
    setRotation(glm::angleAxis(yaw, glm::vec3(0, 1, 0)) * glm::angleAxis(pitch, glm::vec3(1, 0, 0)));
}

// Multiplies per axis and ignores rotations between levels, so it is inexact for a rotated child
// of an unevenly scaled parent.
glm::vec3 Transform::lossyScale() const {
    const Transform* p = parent();
    return p ? p->lossyScale() * localScale : localScale;
}

}  // namespace engine
