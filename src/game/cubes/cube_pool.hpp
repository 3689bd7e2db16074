// Cube objects that left play, kept by template and made ready again for the next cube of the same
// template: every shot makes a cube and most merges end one, and an object tree per cube would allocate
// each time.
#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {
class GameObject;
class Prefab;
}  // namespace engine

namespace Oxbrine {

namespace CubePool {

// Makes cubes of the template ahead (at a scene load) until `count` of them wait unused, so that play
// makes none while the field stays within what the pool was filled for. They wait hidden and out of the
// physics world, and come into play as a cube made at that moment would (see engine/scene/made_ahead.hpp).
void Fill(const engine::Prefab& prefab, int count);
// A kept cube of the template at the pose, as its template made it, else one made ahead, else a new one.
engine::GameObject& Take(const engine::Prefab& prefab, const glm::vec3& position, const glm::quat& rotation);
// Out of play from now on: hidden and kept when the pool made it, destroyed otherwise (cubes placed by
// a scene). The caller ends the cube's entity.
void Give(engine::GameObject& cube);

}  // namespace CubePool

}  // namespace Oxbrine
