// Objects made ahead of their use and shown later as if made then: a pool filled at a scene load, so
// that play makes none. Until first used, such an object is hidden and its physics parts are held out
// of the world (see PhysicsWorld::Hold); when used, it takes places behind every object made so far in
// the store's steps (ObjectStore::renew) and its physics parts join as their awake would have. The game
// goes on as it would had the template been instantiated at that moment: the same Bullet world (objects,
// proxies, pairs and their order), the same order of frame and start steps, the same collider ids.
#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

class GameObject;
class Prefab;

namespace MadeAhead {

// A hidden instance of the template: woken, not started, not in the physics world.
GameObject& make(const Prefab& prefab);
// Shows an object make() returned, at the pose, as an instance of its template made there now would
// be. Once per object; it is an ordinary object from then on.
void use(GameObject& object, const glm::vec3& position, const glm::quat& rotation);

}  // namespace MadeAhead

}  // namespace engine
