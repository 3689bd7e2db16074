// Builds the quads of every active canvas in draw order, in drawable pixels (no GL).
#pragma once
#include <glm/glm.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/font.hpp"
#include "engine/render/quad_batch.hpp"
#include "engine/render/sprites.hpp"
#include "engine/ui/ui.hpp"

namespace engine::render {

class UiBuilder {
public:
    // `points` is the window size in layout points; `pixelsPerPoint` converts to drawable pixels.
    void build(QuadBatch& out, const Font& font, const SpriteAtlas& sprites, const glm::vec2& points,
               float pixelsPerPoint);

private:
    struct Parsed {
        std::string source;
        std::vector<ui::TextRun> runs;
        uint64_t seen = 0;
    };
    const std::vector<ui::TextRun>& runsOf(const ui::Text& text);
    void drawObject(const GameObject& object, bool root);
    void drawImage(const ui::Image& image, const ui::Rect& rect, float alpha, float scale);
    void drawText(const ui::Text& text, const ui::Rect& rect, float alpha, float scale);
    void drawSprite(const SpriteRef& ref, glm::vec2 min, glm::vec2 max, const glm::vec4& color, float radius);

    QuadBatch* out_ = nullptr;
    const Font* font_ = nullptr;
    const SpriteAtlas* sprites_ = nullptr;
    glm::vec2 points_{0.0f};
    float ratio_ = 1.0f;
    const GameObject* focused_ = nullptr;
    uint64_t frame_ = 0;
    std::unordered_map<const ui::Text*, Parsed> parsed_;
    std::vector<const ui::Text*> stale_;
};

}  // namespace engine::render
