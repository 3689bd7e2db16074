#include "game/cubes/cube_pool.hpp"

#include <algorithm>
#include <vector>

#include "engine/core/context.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/scene/content.hpp"
#include "engine/scene/made_ahead.hpp"
#include "engine/scene/object_store.hpp"
#include "game/cubes/cube_view.hpp"

namespace Oxbrine::CubePool {

namespace {

struct Kept {
    const engine::Prefab* prefab;
    engine::ObjectHandle root;
};

// The cubes out of play, per game; objects of an earlier scene are gone with it. Those made ahead and not
// used yet wait apart: they come into play as new cubes, not as kept ones.
struct State {
    std::vector<Kept> kept;
    std::vector<Kept> ahead;
};

bool gone(const Kept& k) {
    const engine::GameObject* root = k.root.get();
    return !root || root->destroying();
}

}  // namespace

void Fill(const engine::Prefab& prefab, int count) {
    State& state = engine::context().state<State>();
    std::erase_if(state.kept, gone);
    std::erase_if(state.ahead, gone);
    const auto same = [&](const Kept& k) { return k.prefab == &prefab; };
    const int missing = count - int(std::count_if(state.ahead.begin(), state.ahead.end(), same));
    if (missing <= 0) return;
    // Every cube the pool holds may be kept at once.
    state.ahead.reserve(state.ahead.size() + size_t(missing));
    state.kept.reserve(state.kept.size() + state.ahead.capacity());
    for (int i = 0; i < missing; ++i) {
        engine::GameObject& root = engine::MadeAhead::make(prefab);
        if (CubeView* view = root.get<CubeView>()) view->Template = &prefab;
        state.ahead.push_back({&prefab, root.handle()});
    }
}

engine::GameObject& Take(const engine::Prefab& prefab, const glm::vec3& position, const glm::quat& rotation) {
    State& state = engine::context().state<State>();
    std::erase_if(state.kept, gone);
    // The last kept first: the same order every run of a seed.
    for (auto it = state.kept.rbegin(); it != state.kept.rend(); ++it) {
        if (it->prefab != &prefab) continue;
        engine::GameObject& root = *it->root.get();
        state.kept.erase(std::next(it).base());
        root.transform().setPosition(position);
        root.transform().setRotation(rotation);
        root.get<CubeView>()->Restore();
        root.setActive(true);
        root.store().restart(root);
        return root;
    }
    // Then one made ahead, which comes in as a cube made now would.
    for (auto it = state.ahead.rbegin(); it != state.ahead.rend(); ++it) {
        if (it->prefab != &prefab || gone(*it)) continue;
        engine::GameObject& root = *it->root.get();
        state.ahead.erase(std::next(it).base());
        engine::MadeAhead::use(root, position, rotation);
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
