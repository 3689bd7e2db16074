// The live (awake) render components by type, so the renderer never scans every component of the scene.
#pragma once
#include <algorithm>
#include <vector>

#include "engine/render/render.hpp"

namespace engine::render {

struct SceneLists {
    std::vector<MeshRenderer*> meshes;
    std::vector<TextLabel*> labels;
    std::vector<SpriteRenderer*> sprites;
    std::vector<LineRenderer*> lines;
    std::vector<TrailRenderer*> trails;
    std::vector<ParticleSystem*> particles;
    std::vector<Camera*> cameras;
    std::vector<Light*> lights;
};

// The current game's lists.
SceneLists& sceneLists();

// A component joins at its awake, which runs once: no search for it first (a scene load wakes a
// field's cubes made ahead, thousands of parts, and a search per part made the load quadratic).
template <class T>
void listAdd(std::vector<T*>& list, T* item) {
    list.push_back(item);
}
// Keeps the order: "the first camera" must stay the first one made. The search stops at the item: a
// scene's objects are freed in the order they were made, so most are found at the front.
template <class T>
void listRemove(std::vector<T*>& list, T* item) {
    if (auto it = std::find(list.begin(), list.end(), item); it != list.end()) list.erase(it);
}

}  // namespace engine::render
