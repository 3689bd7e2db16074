/*
 * Once started, the component schedules a delayed call that marks its object for destruction.
 */
#include "engine/scene/destroy_after.hpp"

#include "engine/scene/content.hpp"
#include "engine/scene/object_store.hpp"
#include "engine/tween/tween.hpp"

namespace engine {

void DestroyAfter::start() {
    const ObjectHandle self = gameObject().handle();
    tweens().delayedCall(self, seconds, [self] {
        // The handle gives null if the object was freed before the delay ran out.
        if (GameObject* o = self.get()) destroy(*o);
    });
}

void DestroyAfter::load(const nlohmann::json& j, LoadContext& ctx) {
    ctx.read(j, "seconds", seconds);
}

void registerSceneComponents() {
    ComponentTypes::add<DestroyAfter>("DestroyAfter");
}

}  // namespace engine
