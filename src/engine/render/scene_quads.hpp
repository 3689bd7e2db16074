// Builds the quads of 3D text labels, lines, trails and particles for one camera (no GL).
#pragma once
#include <glm/glm.hpp>

#include "engine/render/font.hpp"
#include "engine/render/quad_batch.hpp"
#include "engine/render/sprites.hpp"

namespace engine::render {

struct ViewInfo {
    glm::vec3 position;   // the camera's, world
    glm::vec3 right, up;  // the camera's axes, world
    double time = 0.0;    // game time of the frame
};

// Labels of every active TextLabel, one quad per glyph (an outline shares its fill's quad). With a view,
// labels whose front (their local +z) is turned away from the camera make no quads (on a cube they are hidden
// behind its own faces), and upright labels turn to the camera's up.
void buildLabels(QuadBatch& out, const Font& font, const ViewInfo* view = nullptr);
// Pictures of every active SpriteRenderer; like labels, those turned away from the viewer make none.
void buildSprites(QuadBatch& out, const SpriteAtlas& atlas, const glm::vec3* viewer = nullptr);
// Camera-facing ribbons of lines and trails, and particle billboards.
void buildEffects(QuadBatch& out, const ViewInfo& view);

}  // namespace engine::render
