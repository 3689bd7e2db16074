// Position, rotation and scale of a scene object relative to its parent, with world-space accessors.
#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

class GameObject;

// Euler angles are degrees applied in the order z, x, then y (yaw outermost), so that
// (0, 90, 0) is a quarter turn about the vertical axis.
glm::quat quatFromEuler(const glm::vec3& degrees);
glm::vec3 eulerFromQuat(const glm::quat& q);

class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(owner) {}

    glm::vec3 localPosition{0.0f};
    glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale{1.0f};

    GameObject& gameObject() const { return owner_; }
    Transform* parent() const;

    glm::vec3 position() const;
    void setPosition(const glm::vec3& world);
    glm::quat rotation() const;
    void setRotation(const glm::quat& world);
    glm::vec3 eulerAngles() const { return eulerFromQuat(rotation()); }
    void setEulerAngles(const glm::vec3& degrees) { setRotation(quatFromEuler(degrees)); }
    glm::vec3 localEulerAngles() const { return eulerFromQuat(localRotation); }
    void setLocalEulerAngles(const glm::vec3& degrees) { localRotation = quatFromEuler(degrees); }

    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
    // Turns the object so that its forward axis points along dir (up stays world up where possible).
    void setForward(const glm::vec3& dir);

    glm::vec3 lossyScale() const;
    glm::mat4 localMatrix() const;
    glm::mat4 localToWorld() const;

private:
    GameObject& owner_;
};

}  // namespace engine
