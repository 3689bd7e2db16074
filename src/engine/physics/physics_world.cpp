#include "engine/physics/physics_world.hpp"

namespace engine {

void PhysicsWorld::step(float) {}

}  // namespace engine
