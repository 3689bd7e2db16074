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

engine::GameObject& make(const engine::Prefab& prefab, const glm::vec3& position, const glm::quat& rotation) {
    engine::GameObject& root = prefab.instantiate(position, rotation);
    if (CubeView* view = root.get<CubeView>()) view->Template = &prefab;
    return root;
}

bool gone(const Kept& k) {
    const engine::GameObject* root = k.root.get();
    return !root || root->destroying();
}

}  // namespace

void Fill(const engine::Prefab& prefab, int count) {
    auto& kept = engine::context().state<State>().kept;
    std::erase_if(kept, gone);
    const auto waiting =
        std::count_if(kept.begin(), kept.end(), [&](const Kept& k) { return k.prefab == &prefab; });
    const int missing = count - int(waiting);
    if (missing <= 0) return;
    // Room for every cube the pool made: all of them may come back at once.
    kept.reserve(kept.size() + size_t(missing));
    // Hidden before their components wake: the physics world never sees them until they are taken.
    engine::ObjectStore& store = engine::context().objects();
    const size_t first = kept.size();
    for (int i = 0; i < missing; ++i) {
        store.beginBatch();
        engine::GameObject& root = make(prefab, glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
        root.setActive(false);
        store.endBatch();
        kept.push_back({&prefab, root.handle()});
    }
    // Taken from the back: the first made comes first, as if each were made when it was needed.
    std::reverse(kept.begin() + long(first), kept.end());
}

engine::GameObject& Take(const engine::Prefab& prefab, const glm::vec3& position, const glm::quat& rotation) {
    auto& kept = engine::context().state<State>().kept;
    std::erase_if(kept, gone);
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
        // In the physics world at once, as a cube made now would be.
        engine::physics().refresh(root);
        return root;
    }
    return make(prefab, position, rotation);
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
