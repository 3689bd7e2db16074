// The procedural UI pictures: icons painted by code into an RGBA atlas (no GL), plus the rounded panel,
// the circle and the square-cornered panel, which the renderer draws analytically so they stay crisp at
// any size.
#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <string_view>
#include <vector>

namespace engine::render {

struct SpriteRef {
    enum class Shape { Rounded, Circle, Square, Icon } shape = Shape::Rounded;
    glm::vec2 uvMin{0.0f}, uvMax{0.0f};  // icons only; uvMin is the top left
};

class SpriteAtlas {
public:
    static constexpr int Cell = 128;
    static constexpr int Columns = 4;

    // Paints every icon; call once.
    void build();
    // By name; unknown names are the rounded panel.
    SpriteRef find(std::string_view name) const;

    int width() const { return width_; }
    int height() const { return height_; }
    // Premultiplied RGBA, rows from the top. Empty after freePixels().
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    // Drops the pixels once a GPU copy holds them; find() keeps working.
    void freePixels() { std::vector<uint8_t>().swap(pixels_); }

    // Names of the painted icons, in atlas order.
    static const std::vector<std::string_view>& iconNames();

private:
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> pixels_;
};

}  // namespace engine::render
