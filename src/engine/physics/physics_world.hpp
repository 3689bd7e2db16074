// The physics world of the current game scene. (Placeholder until the Bullet world lands.)
#pragma once

namespace engine {

class PhysicsWorld {
public:
    static constexpr float FixedStep = 0.02f;
    // One fixed step, then contact and trigger callbacks to the components of both objects.
    void step(float dt);
};

}  // namespace engine
