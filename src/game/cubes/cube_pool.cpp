#include "game/cubes/cube_pool.hpp"

#include <algorithm>
#include <vector>

#include "engine/core/context.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/scene/content.hpp"
#include "engine/scene/object_store.hpp"
#include "game/cubes/cube_view.hpp"

namespace Oxbrine::CubePool {

namespace {

struct Kept {
    const engine::Prefab* prefab;
    engine::ObjectHandle root;
};

// The cubes out of play, per game; objects of an earlier scene are gone with it.
struct State {
    std::vector<Kept> kept;
};

}  // namespace

engine::GameObject& Take(const engine::Prefab& prefab, const glm::vec3& position, const glm::quat& rotation) {
    auto& kept = engine::context().state<State>().kept;
    std::erase_if(kept, [](const Kept& k) {
        const engine::GameObject* root = k.root.get();
        return !root || root->destroying();
    });
    // The last kept first: the same order every run of a seed.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        if (it->prefab != &prefab) continue;
        engine::GameObject& root = *it->root.get();
        kept.erase(std::next(it).base());
        root.transform().setPosition(position);
        root.transform().setRotation(rotation);
        root.get<CubeView>()->Restore();
        root.setActive(true);
        root.store().restart(root);
        return root;
    }
    engine::GameObject& root = prefab.instantiate(position, rotation);
    if (CubeView* view = root.get<CubeView>()) view->Template = &prefab;
    return root;
}

void Give(engine::GameObject& cube) {
    CubeView* view = cube.get<CubeView>();
    // A cube whose trail has faded away (it removes itself) is no longer whole enough to come back.
    if (!view || !view->Template || !view->Whole()) {
        engine::destroy(cube);
        return;
    }
    if (cube.destroying() || !cube.activeSelf()) return;  // already out of play
    view->Entity = {};
    cube.setActive(false);
    engine::physics().refresh(cube);
    // Whatever still holds the cube's handles sees it gone, as after a destroy.
    view->Reissue();
    engine::context().state<State>().kept.push_back({view->Template, cube.handle()});
}

}  // namespace Oxbrine::CubePool
