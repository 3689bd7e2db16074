// UI drawing: images as procedural sprites, texts fitted into their rects with inline sprites.
#include "engine/render/ui_quads.hpp"

#include <algorithm>

#include "engine/scene/game_object.hpp"

namespace engine::render {

namespace {

// Corner radius of the rounded panel, in reference units, before the canvas scale.
constexpr float PanelRadius = 18.0f;
// Inline sprites are this many line heights wide, plus a gap on each side.
constexpr float InlineSprite = 0.92f, InlineGap = 0.06f;
// The drop shadow under light text: from this brightness on, this far down (in line heights), this
// strong and this blurred (in distance-field units).
// The keyboard focus rim: its width in reference units and its colour.
constexpr float FocusRim = 5.0f;
constexpr glm::vec4 FocusColor{1.0f, 0.84f, 0.2f, 1.0f};
constexpr float ShadowLuma = 0.75f, ShadowDrop = 0.045f, ShadowAlpha = 0.28f, ShadowSoftness = 0.1f;

}  // namespace

const std::vector<ui::TextRun>& UiBuilder::runsOf(const ui::Text& text) {
    Parsed& p = parsed_[&text];
    if (p.runs.empty() || p.source != text.text) {
        p.source = text.text;
        ui::parseRichText(text.text, p.runs);
    }
    p.seen = frame_;
    return p.runs;
}

void UiBuilder::build(QuadBatch& out, const Font& font, const SpriteAtlas& sprites, const glm::vec2& points,
                      float pixelsPerPoint) {
    out_ = &out;
    font_ = &font;
    sprites_ = &sprites;
    points_ = points;
    ratio_ = pixelsPerPoint;
    ++frame_;
    focused_ = ui::focused(points);
    for (const ui::Canvas* canvas : ui::Canvas::inDrawOrder())
        if (canvas->isActiveAndEnabled() && !canvas->gameObject().destroying())
            drawObject(canvas->gameObject(), true);
    // Forget texts not drawn for a while (destroyed or hidden), without touching the map every frame.
    if (frame_ % 256 == 0) {
        stale_.clear();
        for (auto& [k, v] : parsed_)
            if (frame_ - v.seen > 256) stale_.push_back(k);
        for (const ui::Text* k : stale_) parsed_.erase(k);
    }
}

void UiBuilder::drawObject(const GameObject& object, bool root) {
    if (!object.activeSelf() || object.destroying()) return;
    // A nested canvas draws in its own turn of the draw order.
    if (!root && object.get<ui::Canvas>()) return;
    bool measured = false;
    ui::Rect rect;
    float alpha = 0.0f, scale = 1.0f;
    bool ringed = false;
    for (const auto& c : object.components()) {
        if (!c->enabled) continue;
        const auto* image = dynamic_cast<const ui::Image*>(c.get());
        const auto* text = image ? nullptr : dynamic_cast<const ui::Text*>(c.get());
        if (!image && !text) continue;
        if (!measured) {
            rect = ui::screenRectOf(object, points_);
            rect.min *= ratio_;
            rect.max *= ratio_;
            alpha = ui::effectiveAlpha(object);
            scale = ui::scaleFactorOf(object, points_) * ratio_;
            measured = true;
        }
        if (alpha <= 0.0f) break;
        if (&object == focused_ && !ringed) {
            // The keyboard focus: a bright rim just outside the button, drawn under it.
            ringed = true;
            const glm::vec2 grow(FocusRim * scale);
            SpriteRef shape = sprites_->find(image ? image->sprite : "rounded");
            if (shape.shape == SpriteRef::Shape::Icon) shape = sprites_->find("rounded");
            drawSprite(shape, rect.min - grow, rect.max + grow, FocusColor, (PanelRadius + FocusRim) * scale);
        }
        if (image) drawImage(*image, rect, alpha, scale);
        if (text) drawText(*text, rect, alpha, scale);
    }
    for (const GameObject* child : object.children()) drawObject(*child, false);
}

void UiBuilder::drawSprite(const SpriteRef& ref, glm::vec2 min, glm::vec2 max, const glm::vec4& color,
                           float radius) {
    const glm::vec2 size = max - min;
    if (!(size.x > 0.0f && size.y > 0.0f) || color.a <= 0.0f) return;
    const uint32_t c = packColor(color);
    if (ref.shape == SpriteRef::Shape::Icon) {
        // Icons keep their square shape, centred in the rect.
        const float side = std::min(size.x, size.y);
        const glm::vec2 centre = (min + max) * 0.5f;
        out_->rect(centre - side * 0.5f, centre + side * 0.5f, ref.uvMin, ref.uvMax, c,
                   glm::vec4(float(QuadMode::Icon), 0, 0, 0));
        return;
    }
    glm::vec2 half = size * 0.5f;
    const glm::vec2 centre = (min + max) * 0.5f;
    if (ref.shape == SpriteRef::Shape::Circle) {
        half = glm::vec2(std::min(half.x, half.y));
        radius = half.x;
    }
    // Screen-wide dims must reach the corners.
    if (ref.shape == SpriteRef::Shape::Square) radius = 0.0f;
    radius = std::min(radius, std::min(half.x, half.y));
    // One pixel of margin keeps the anti-aliased edge inside the quad.
    const glm::vec2 grow(1.0f);
    out_->rect(centre - half - grow, centre + half + grow, -half - grow, half + grow, c,
               glm::vec4(float(QuadMode::Rounded), half.x, half.y, radius));
}

void UiBuilder::drawImage(const ui::Image& image, const ui::Rect& rect, float alpha, float scale) {
    glm::vec4 color = image.color;
    color.a *= alpha;
    drawSprite(sprites_->find(image.sprite), rect.min, rect.max, color, PanelRadius * scale);
}

void UiBuilder::drawText(const ui::Text& text, const ui::Rect& rect, float alpha, float scale) {
    const Font& font = *font_;
    if (!font.loaded() || text.text.empty()) return;
    glm::vec4 color = text.color;
    color.a *= alpha;
    if (color.a <= 0.0f) return;
    const std::vector<ui::TextRun>& runs = runsOf(text);
    const float lineH = font.lineHeight();
    const float spriteAdvance = lineH * (InlineSprite + 2.0f * InlineGap);

    // Walks the runs as a sequence of glyphs, sprites and line breaks.
    auto walk = [&](auto&& onGlyph, auto&& onSprite, auto&& onBreak) {
        for (const ui::TextRun& run : runs) {
            if (run.kind == ui::TextRun::Kind::Sprite) {
                onSprite(run);
                continue;
            }
            const std::string_view s = run.text;
            for (size_t i = 0; i < s.size();) {
                const uint32_t cp = nextCodepoint(s, i);
                if (cp == '\n')
                    onBreak();
                else
                    onGlyph(font.glyph(cp));
            }
        }
    };
    // Measure at the base size.
    float widest = 0.0f, lineW = 0.0f;
    int lines = 1;
    walk([&](const Glyph& g) { lineW += g.advance; }, [&](const ui::TextRun&) { lineW += spriteAdvance; },
         [&] {
             widest = std::max(widest, lineW);
             lineW = 0.0f;
             ++lines;
         });
    widest = std::max(widest, lineW);
    const float blockH = lineH + float(lines - 1) * font.lineSkip();
    const glm::vec2 box = rect.size();
    if (!(box.x > 0.0f && box.y > 0.0f)) return;
    float s = text.fontSize * scale / float(Font::BaseSize);
    if (widest > 0.0f) s = std::min(s, box.x / widest);
    s = std::min(s, box.y / blockH);
    if (!(s > 0.0f)) return;

    // Line widths are needed again for alignment: measure each line just before drawing it.
    auto lineStart = [&](int wanted) {
        float cur = 0.0f;
        int at = 0;
        walk(
            [&](const Glyph& g) {
                if (at == wanted) cur += g.advance;
            },
            [&](const ui::TextRun&) {
                if (at == wanted) cur += spriteAdvance;
            },
            [&] { ++at; });
        const float w = cur * s;
        switch (text.align) {
            case TextAlign::Left:
                return rect.min.x;
            case TextAlign::Right:
                return rect.max.x - w;
            case TextAlign::Center:
                break;
        }
        return rect.center().x - w * 0.5f;
    };
    // One pass over the text; the shadow pass draws glyphs only.
    auto emit = [&](glm::vec2 shift, uint32_t c, const glm::vec4& glyphParam, bool withSprites) {
        float baseline = rect.center().y - blockH * s * 0.5f + font.ascent() * s + shift.y;
        int line = 0;
        float pen = lineStart(0) + shift.x;
        walk(
            [&](const Glyph& g) {
                if (g.size.x > 0.0f) {
                    const glm::vec2 min(pen + g.offset.x * s, baseline - (g.offset.y + g.size.y) * s);
                    const glm::vec2 max(min.x + g.size.x * s, min.y + g.size.y * s);
                    out_->rect(min, max, g.uvMin, g.uvMax, c, glyphParam);
                }
                pen += g.advance * s;
            },
            [&](const ui::TextRun& run) {
                if (withSprites && run.sprite >= 0 && size_t(run.sprite) < text.sprites.size()) {
                    const float side = lineH * InlineSprite * s;
                    const float mid = baseline - (font.ascent() + font.descent()) * 0.5f * s;
                    const glm::vec2 min(pen + lineH * InlineGap * s, mid - side * 0.5f);
                    const glm::vec4 tint = run.tint ? color : glm::vec4(1.0f, 1.0f, 1.0f, color.a);
                    drawSprite(sprites_->find(text.sprites[size_t(run.sprite)]), min, min + side, tint,
                               side * 0.25f);
                }
                pen += spriteAdvance * s;
            },
            [&] {
                ++line;
                baseline += font.lineSkip() * s;
                pen = lineStart(line) + shift.x;
            });
    };
    // Light text gets a soft shadow, so it stays readable over a pale floor or sky.
    const float luma = 0.3f * color.r + 0.59f * color.g + 0.11f * color.b;
    if (luma > ShadowLuma) {
        const float drop = std::max(1.0f, lineH * s * ShadowDrop);
        emit({0.0f, drop}, packColor({0.05f, 0.1f, 0.2f, color.a * ShadowAlpha}),
             glm::vec4(float(QuadMode::Glyph), 0.06f, ShadowSoftness, 0), false);
    }
    emit({0.0f, 0.0f}, packColor(color), glm::vec4(float(QuadMode::Glyph), 0, 0, 0), true);
}

}  // namespace engine::render
