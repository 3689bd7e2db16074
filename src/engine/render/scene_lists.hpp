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

template <class T>
void listAdd(std::vector<T*>& list, T* item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}
// Keeps the order: "the first camera" must stay the first one made.
template <class T>
void listRemove(std::vector<T*>& list, T* item) {
    std::erase(list, item);
}

}  // namespace engine::render
