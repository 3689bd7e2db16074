// Property blocks, the live-component lists and the light's direction.
#include <cstring>

#include "engine/core/context.hpp"
#include "engine/render/scene_lists.hpp"
#include "engine/scene/game_object.hpp"

namespace engine {

namespace render {
// Keeps the lists of live render components that the context's SceneLists state holds. Each
// awake() adds its component to the list for its type and the matching onDestroy() takes it out
// again, so the calls have to pair up or a list would keep a pointer to a dead object.
// Light::main() walks the same state to pick a light.
SceneLists& sceneLists() {
    return context().state<SceneLists>();
}
}  // namespace render

using render::listAdd;
using render::listRemove;
using render::sceneLists;

void PropertyBlock::setColor(const char* name, const glm::vec4& c) {
    // Other names, and null, are ignored without an error.
    if (name && std::strcmp(name, "_Color") == 0) color = c;
}

glm::vec4 PropertyBlock::getColor(const char* name) const {
    // An unknown or null name yields all zeros, alpha included.
    return name && std::strcmp(name, "_Color") == 0 ? color : glm::vec4(0.0f);
}

void MeshRenderer::setPropertyBlock(const PropertyBlock& block, int materialIndex) {
    // Any other index leaves the present block in place.
    if (materialIndex != 0) return;  // one material per renderer
    block_ = block;
    hasBlock_ = true;
}

void MeshRenderer::awake() {
    listAdd(sceneLists().meshes, this);
}
void MeshRenderer::onDestroy() {
    listRemove(sceneLists().meshes, this);
}
void TextLabel::awake() {
    listAdd(sceneLists().labels, this);
}
void TextLabel::onDestroy() {
    listRemove(sceneLists().labels, this);
}
void SpriteRenderer::awake() {
    listAdd(sceneLists().sprites, this);
}
void SpriteRenderer::onDestroy() {
    listRemove(sceneLists().sprites, this);
}
void LineRenderer::awake() {
    listAdd(sceneLists().lines, this);
}
void LineRenderer::onDestroy() {
    listRemove(sceneLists().lines, this);
}
void TrailRenderer::awake() {
    listAdd(sceneLists().trails, this);
}
void TrailRenderer::onDestroy() {
    listRemove(sceneLists().trails, this);
}
void ParticleSystem::awake() {
    listAdd(sceneLists().particles, this);
}
void ParticleSystem::onDestroy() {
    listRemove(sceneLists().particles, this);
}
void Light::awake() {
    listAdd(sceneLists().lights, this);
}
void Light::onDestroy() {
    listRemove(sceneLists().lights, this);
}

glm::vec3 Light::direction() const {
    return glm::normalize(transform().forward());
}

Light* Light::main() {
    // The first active light in list order wins; callers must handle null when there is none.
    for (Light* l : sceneLists().lights)
        if (l->isActiveAndEnabled()) return l;
    return nullptr;
}

}  // namespace engine
