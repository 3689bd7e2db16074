#include "game/cubes/cube_pool.hpp"

#include <algorithm>
#include <vector>

#include "engine/core/context.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/scene/content.hpp"
#include "engine/scene/object_store.hpp"
#include "engine/time/clock.hpp"
#include "game/cubes/cube_view.hpp"

namespace Oxbrine::CubePool {

namespace {

struct Kept {
    const engine::Prefab* prefab;
    engine::ObjectHandle root;
};

// The cubes out of play, per game; objects of an earlier scene are gone with it. Parked cubes are made
// by Fill and live their first frame out of sight, first made first.
struct State {
    std::vector<Kept> kept;
    std::vector<Kept> parked;
};

// Far above the field, a grid of cells apart: parked cubes neither touch nor show.
constexpr float kParkingHeight = 1000.0f, kParkingCell = 3.0f;
constexpr int kParkingRow = 16;

bool gone(const Kept& k) {
    const engine::GameObject* root = k.root.get();
    return !root || root->destroying();
}

engine::GameObject& make(const engine::Prefab& prefab, const glm::vec3& position, const glm::quat& rotation) {
    engine::GameObject& root = prefab.instantiate(position, rotation);
    if (CubeView* view = root.get<CubeView>()) view->Template = &prefab;
    return root;
}

engine::GameObject& ready(engine::GameObject& root, const glm::vec3& position, const glm::quat& rotation) {
    CubeView& view = *root.get<CubeView>();
    view.Parked = false;
    root.transform().setPosition(position);
    root.transform().setRotation(rotation);
    view.Restore();
    root.setActive(true);
    root.store().restart(root);
    // In the physics world at once, as a cube made now would be.
    engine::physics().refresh(root);
    return root;
}

}  // namespace

void Fill(const engine::Prefab& prefab, int count) {
    State& state = engine::context().state<State>();
    std::erase_if(state.kept, gone);
    std::erase_if(state.parked, gone);
    const auto same = [&](const Kept& k) { return k.prefab == &prefab; };
    const int missing = count - int(std::count_if(state.kept.begin(), state.kept.end(), same) +
                                    std::count_if(state.parked.begin(), state.parked.end(), same));
    if (missing <= 0) return;
    // Room for every cube the pool made: all of them may come back at once.
    state.kept.reserve(state.kept.size() + state.parked.size() + size_t(missing));
    state.parked.reserve(state.parked.size() + size_t(missing));
    for (int i = 0; i < missing; ++i) {
        const int cell = int(state.parked.size());
        const glm::vec3 at{kParkingCell * float(cell % kParkingRow), kParkingHeight,
                           kParkingCell * float(cell / kParkingRow)};
        engine::GameObject& root = make(prefab, at, glm::quat(1, 0, 0, 0));
        if (CubeView* view = root.get<CubeView>()) view->Parked = true;
        state.parked.push_back({&prefab, root.handle()});
    }
}

void Settle() {
    State& state = engine::context().state<State>();
    if (state.parked.empty()) return;
    const uint64_t frame = engine::clock().frameCount;
    // A part whose steps never ran is looked at by every frame, shown or not: a parked cube is put away
    // once it has lived a whole frame. Last made first, so that the first made is taken first.
    for (size_t i = state.parked.size(); i-- > 0;) {
        const Kept k = state.parked[i];
        engine::GameObject* root = gone(k) ? nullptr : k.root.get();
        CubeView* view = root ? root->get<CubeView>() : nullptr;
        if (root && view && (view->StartFrame == 0 || view->StartFrame >= frame)) continue;
        state.parked.erase(state.parked.begin() + long(i));
        if (!view) continue;
        view->Parked = false;
        Give(*root);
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
        return ready(root, position, rotation);
    }
    // Else the first made of those still parked.
    for (auto it = state.parked.begin(); it != state.parked.end(); ++it) {
        if (it->prefab != &prefab || gone(*it)) continue;
        engine::GameObject& root = *it->root.get();
        state.parked.erase(it);
        return ready(root, position, rotation);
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
