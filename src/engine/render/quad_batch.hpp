// Textured and procedural quads for text, sprites, ribbons and particles, collected on the CPU each frame.
#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

namespace engine::render {

// How the quad shader colours a quad.
enum class QuadMode : int {
    Icon = 0,      // sprite atlas texel times colour
    Glyph = 1,     // distance-field glyph; param.y widens it (outlines), param.z blurs its edge (shadows)
    Particle = 2,  // soft round dot; uv in [-1, 1]
    Ribbon = 3,    // flat colour, edges softened across uv.y in [-1, 1]
    Rounded = 4,   // rounded rectangle; uv in pixels from the centre, param = (mode, half w, half h, radius)
    Solid = 5,     // flat colour
    // A distance-field glyph over its outline, in one quad: the colour is the fill's; param = (mode,
    // outline dilation, outline rgb as packOutlineRgb, outline alpha). See outlinedGlyphParam.
    OutlinedGlyph = 6,
};

struct QuadVertex {
    glm::vec3 position;
    glm::vec2 uv;
    uint32_t color;   // RGBA8, straight alpha
    glm::vec4 param;  // x = mode
};

inline uint32_t packColor(const glm::vec4& c) {
    const glm::vec4 v = glm::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f;
    return uint32_t(v.r) | uint32_t(v.g) << 8 | uint32_t(v.b) << 16 | uint32_t(v.a) << 24;
}

// An 8-bit RGB colour as one integer-valued float (0xBBGGRR): below 2^24, so a float holds it exactly
// and the vertex shader takes it apart again with floor and mod.
inline float packOutlineRgb(const glm::vec4& c) {
    const uint32_t rgba = packColor(c);
    return float(rgba & 0xFFFFFFu);
}

// The param of an outlined glyph whose outline grows it by `dilation` of the field's range.
inline glm::vec4 outlinedGlyphParam(const glm::vec4& outline, float dilation) {
    return {float(QuadMode::OutlinedGlyph), dilation, packOutlineRgb(outline),
            glm::clamp(outline.a, 0.0f, 1.0f)};
}

class QuadBatch {
public:
    void clear() { vertices_.clear(); }
    size_t quadCount() const { return vertices_.size() / 4; }
    const std::vector<QuadVertex>& vertices() const { return vertices_; }

    // Corners in order around the quad: a b c d, with uvs to match.
    void quad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d,
              const glm::vec2& uvA, const glm::vec2& uvB, const glm::vec2& uvC, const glm::vec2& uvD,
              uint32_t color, const glm::vec4& param) {
        vertices_.push_back({a, uvA, color, param});
        vertices_.push_back({b, uvB, color, param});
        vertices_.push_back({c, uvC, color, param});
        vertices_.push_back({d, uvD, color, param});
    }
    // Per-corner colours (ribbons and gradients).
    void quad(const glm::vec3 (&p)[4], const glm::vec2 (&uv)[4], const uint32_t (&color)[4],
              const glm::vec4& param) {
        for (int i = 0; i < 4; ++i) vertices_.push_back({p[i], uv[i], color[i], param});
    }
    // An axis-aligned rect in screen pixels (y down); uv top left to bottom right.
    void rect(const glm::vec2& min, const glm::vec2& max, const glm::vec2& uvMin, const glm::vec2& uvMax,
              uint32_t color, const glm::vec4& param) {
        quad({min.x, min.y, 0}, {max.x, min.y, 0}, {max.x, max.y, 0}, {min.x, max.y, 0}, uvMin,
             {uvMax.x, uvMin.y}, uvMax, {uvMin.x, uvMax.y}, color, param);
    }

private:
    std::vector<QuadVertex> vertices_;
};

}  // namespace engine::render
