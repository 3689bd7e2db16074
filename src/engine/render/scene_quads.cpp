// Quads for labels, ribbons and particles, in world space, from the live render components.
#include "engine/render/scene_quads.hpp"

#include <string_view>

#include "engine/render/scene_lists.hpp"
#include "engine/scene/game_object.hpp"

namespace engine::render {

namespace {

// Outlines grow the glyph by this much of the distance field's range.
constexpr float OutlineDilation = 0.17f;
// Lifts labels off the surface they sit on, in multiples of their line height.
constexpr float LabelLift = 0.004f;

void emitLabel(QuadBatch& out, const Font& font, const TextLabel& label, const glm::mat4& model,
               const glm::vec4& color, const glm::vec4& param) {
    float width = 0.0f;
    const float squeezedMax = label.maxWidth > 0.0f ? label.maxWidth / label.minSqueeze : 0.0f;
    const float s = fitLabelScale(font, label.text, label.size, squeezedMax, width);
    if (!(s > 0.0f)) return;
    // Horizontal scale: narrower than the height's while the text is too wide for maxWidth.
    const float sx = label.maxWidth > 0.0f && width > label.maxWidth ? s * label.maxWidth / width : s;
    float widest = 0.0f;
    int lines = 1;
    measureBlock(font, label.text, widest, lines);
    const float blockH = (font.lineHeight() + float(lines - 1) * font.lineSkip()) * s;
    float baseline = blockH * 0.5f - font.ascent() * s;
    const float z = label.size * LabelLift;
    const uint32_t c = packColor(color);
    const std::string_view text = label.text;
    size_t i = 0;
    while (i <= text.size()) {
        const size_t nl = text.find('\n', i);
        const std::string_view line =
            text.substr(i, nl == std::string_view::npos ? std::string_view::npos : nl - i);
        const float w = font.measure(line) * sx;
        float pen = label.align == TextAlign::Left ? 0.0f : label.align == TextAlign::Right ? -w : -w * 0.5f;
        for (size_t k = 0; k < line.size();) {
            const Glyph& g = font.glyph(nextCodepoint(line, k));
            if (g.size.x > 0.0f) {
                const float x0 = pen + g.offset.x * sx, x1 = x0 + g.size.x * sx;
                const float y0 = baseline + g.offset.y * s, y1 = y0 + g.size.y * s;
                out.quad(
                    glm::vec3(model * glm::vec4(x0, y1, z, 1)), glm::vec3(model * glm::vec4(x1, y1, z, 1)),
                    glm::vec3(model * glm::vec4(x1, y0, z, 1)), glm::vec3(model * glm::vec4(x0, y0, z, 1)),
                    g.uvMin, {g.uvMax.x, g.uvMin.y}, g.uvMax, {g.uvMin.x, g.uvMax.y}, c, param);
            }
            pen += g.advance * sx;
        }
        if (nl == std::string_view::npos) break;
        i = nl + 1;
        baseline -= font.lineSkip() * s;
    }
}

// The label's model turned by the quarter turn about its normal whose up is closest to `up`.
glm::mat4 uprightFor(const glm::mat4& model, const glm::vec3& up) {
    const glm::vec3 x(model[0]), y(model[1]);
    // Up after 0, 90, 180 and 270 degrees: y, -x, -y, x.
    const float scores[4] = {glm::dot(y, up), -glm::dot(x, up), -glm::dot(y, up), glm::dot(x, up)};
    // Only a strictly better score replaces the current one, so on a tie the smaller turn wins and
    // the label does not move needlessly.
    int best = 0;
    for (int k = 1; k < 4; ++k)
        if (scores[k] > scores[best]) best = k;
    if (best == 0) return model;
    glm::mat4 turned = model;
    const glm::vec4 cx = model[0], cy = model[1];
    // Text +x becomes (cos, sin), text +y becomes (-sin, cos) of the quarter turn.
    const int c[4] = {1, 0, -1, 0}, sn[4] = {0, 1, 0, -1};
    // For best = 1 the new x column is the old y and the new y column is minus the old x, the axis
    // that scored. The normal and position columns stay, so the label turns in place.
    turned[0] = cx * float(c[best]) + cy * float(sn[best]);
    turned[1] = -cx * float(sn[best]) + cy * float(c[best]);
    return turned;
}

// One strip of quads through the points, `width(i)` wide and coloured `color(i)`, turned to the camera.
template <class Point, class Width, class Color>
void ribbon(QuadBatch& out, int n, const ViewInfo& view, Point point, Width width, Color color) {
    if (n < 2) return;
    const glm::vec4 param(float(QuadMode::Ribbon), 0, 0, 0);
    glm::vec3 prevL{}, prevR{};
    uint32_t prevC = 0;
    // Used until the strip yields a side of its own, so a strip that starts by pointing straight
    // at the camera still has a width.
    glm::vec3 lastSide = view.right;
    for (int i = 0; i < n; ++i) {
        const glm::vec3 p = point(i);
        // The direction runs from the previous point to the next one, which smooths the corners;
        // the indices are clamped, so the two ends use their single neighbour.
        glm::vec3 t = point(std::min(i + 1, n - 1)) - point(std::max(i - 1, 0));
        // Repeated points have no direction of their own: look further along the strip.
        for (int j = i + 2; glm::dot(t, t) < 1e-12f && j < n; ++j) t = point(j) - p;
        // Perpendicular to both the strip and the line of sight, so the width faces the camera. It
        // vanishes when the two are parallel, and the previous side is then reused.
        glm::vec3 side = glm::cross(t, view.position - p);
        const float len = glm::length(side);
        side = len > 1e-6f ? side / len : lastSide;
        lastSide = side;
        const glm::vec3 l = p - side * (width(i) * 0.5f), r = p + side * (width(i) * 0.5f);
        const uint32_t c = packColor(color(i));
        // Each quad starts on the edge the last one ended on, so the joints have no gaps. The
        // second uv runs from -1 to 1 across the strip, which the ribbon shader needs to fade its
        // borders.
        if (i > 0) {
            const glm::vec3 pts[4] = {prevL, prevR, r, l};
            const glm::vec2 uv[4] = {{0, -1}, {0, 1}, {1, 1}, {1, -1}};
            const uint32_t cs[4] = {prevC, prevC, c, c};
            out.quad(pts, uv, cs, param);
        }
        prevL = l, prevR = r, prevC = c;
    }
}

void emitLine(QuadBatch& out, const LineRenderer& line, const ViewInfo& view) {
    const int n = int(line.points.size());
    if (n < 2) return;
    const glm::mat4 model = line.transform().localToWorld();
    float total = 0.0f;
    for (int i = 1; i < n; ++i) total += glm::length(line.points[size_t(i)] - line.points[size_t(i - 1)]);
    // Running length from the start, for the colour gradient.
    float along = 0.0f;
    int last = -1;
    // Keeps a running sum, so it must be asked for indices in rising order, as ribbon does. Points
    // at 0, 1 and 4 along a straight line give 0, 0.25 and 1. If all points coincide, the index
    // sets the gradient instead.
    auto at = [&](int i) {
        while (last < i) {
            ++last;
            if (last > 0) along += glm::length(line.points[size_t(last)] - line.points[size_t(last - 1)]);
        }
        return total > 0.0f ? along / total : float(i) / float(n - 1);
    };
    ribbon(
        out, n, view, [&](int i) { return glm::vec3(model * glm::vec4(line.points[size_t(i)], 1.0f)); },
        [&](int) { return line.width; },
        [&](int i) { return glm::mix(line.startColor, line.endColor, at(i)); });
}

void emitTrail(QuadBatch& out, const TrailRenderer& trail, const ViewInfo& view) {
    const int count = trail.pointCount();
    // One recorded point is enough because the object's own position is added as the head. The
    // time check protects the division in ageAt.
    if (count < 1 || !(trail.time > 0.0f)) return;
    const auto& h = trail.history();
    const glm::vec3 head = trail.transform().position();
    // Index 0 is the object itself, then the recorded points from newest to oldest.
    auto pointAt = [&](int i) {
        // The history is a ring: with firstPoint 2 and count 3, index 1 reads slot 4, the newest,
        // and index 3 reads slot 2, the oldest, both wrapped at MaxPoints.
        return i == 0 ? head
                      : h[size_t((trail.firstPoint() + count - i) % TrailRenderer::MaxPoints)].position;
    };
    auto ageAt = [&](int i) {
        const double born =
            i == 0 ? view.time
                   : double(h[size_t((trail.firstPoint() + count - i) % TrailRenderer::MaxPoints)].born);
        return glm::clamp(float(view.time - born) / trail.time, 0.0f, 1.0f);
    };
    // The width tapers with age to 40 percent at the end of the trail's time, so 0.5 becomes 0.2.
    ribbon(
        out, count + 1, view, pointAt, [&](int i) { return trail.width * (1.0f - 0.6f * ageAt(i)); },
        [&](int i) { return glm::mix(trail.startColor, trail.endColor, ageAt(i)); });
}

void emitParticles(QuadBatch& out, const ParticleSystem& ps, const ViewInfo& view) {
    const glm::vec4 param(float(QuadMode::Particle), 0, 0, 0);
    for (int i = 0; i < ps.particleCount(); ++i) {
        const ParticleSystem::Particle& p = ps.particles()[size_t(i)];
        // A particle without a positive lifetime counts as finished, so its alpha becomes 0 and it
        // is skipped below.
        const float life = p.lifetime > 0.0f ? glm::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 1.0f;
        glm::vec4 c = p.color;
        // The squared age keeps particles strong early and fades them late: 75 percent of the
        // alpha is left at half life, 19 percent at 0.9.
        c.a *= 1.0f - life * life;
        if (c.a <= 0.004f) continue;
        const glm::vec3 r = view.right * (p.size * 0.5f), u = view.up * (p.size * 0.5f);
        // The uv runs from -1 to 1 on both axes, so its length in the shader is the distance from
        // the particle's centre.
        out.quad(p.position - r + u, p.position + r + u, p.position + r - u, p.position - r - u, {-1, 1},
                 {1, 1}, {1, -1}, {-1, -1}, packColor(c), param);
    }
}

}  // namespace

void buildLabels(QuadBatch& out, const Font& font, const ViewInfo* view) {
    if (!font.loaded()) return;
    for (const TextLabel* l : sceneLists().labels) {
        if (!l->isActiveAndEnabled() || l->text.empty() || l->color.a <= 0.0f || l->gameObject().destroying())
            continue;
        glm::mat4 model = l->transform().localToWorld();
        if (view && glm::dot(glm::vec3(model[2]), view->position - glm::vec3(model[3])) <= 0.0f) continue;
        if (view && l->upright) model = uprightFor(model, view->up);
        // An outline is drawn in the same quads as the fill: each glyph's pixels are shaded once.
        glm::vec4 param(float(QuadMode::Glyph), 0.0f, 0.0f, 0.0f);
        if (l->outline) {
            glm::vec4 oc = l->outlineColor;
            oc.a *= l->color.a;
            param = outlinedGlyphParam(oc, OutlineDilation);
        }
        emitLabel(out, font, *l, model, l->color, param);
    }
}

void buildSprites(QuadBatch& out, const SpriteAtlas& atlas, const glm::vec3* viewer) {
    for (const SpriteRenderer* s : sceneLists().sprites) {
        if (!s->isActiveAndEnabled() || s->color.a <= 0.0f || s->gameObject().destroying()) continue;
        const SpriteRef ref = atlas.find(s->sprite);
        // Names that do not resolve to an icon in the atlas draw nothing.
        if (ref.shape != SpriteRef::Shape::Icon) continue;
        const glm::mat4 model = s->transform().localToWorld();
        if (viewer && glm::dot(glm::vec3(model[2]), *viewer - glm::vec3(model[3])) <= 0.0f) continue;
        const float h = s->size * 0.5f;
        auto at = [&](float x, float y) { return glm::vec3(model * glm::vec4(x, y, 0.0f, 1.0f)); };
        // As a label's glyphs: local +x reads left to right, +y up; atlas rows run from the top.
        out.quad(at(-h, h), at(h, h), at(h, -h), at(-h, -h), ref.uvMin, {ref.uvMax.x, ref.uvMin.y}, ref.uvMax,
                 {ref.uvMin.x, ref.uvMax.y}, packColor(s->color), glm::vec4(float(QuadMode::Icon), 0, 0, 0));
    }
}

void buildEffects(QuadBatch& out, const ViewInfo& view) {
    const SceneLists& lists = sceneLists();
    for (const LineRenderer* l : lists.lines)
        if (l->isActiveAndEnabled()) emitLine(out, *l, view);
    for (const TrailRenderer* t : lists.trails)
        if (t->isActiveAndEnabled()) emitTrail(out, *t, view);
    for (const ParticleSystem* p : lists.particles)
        if (p->isActiveAndEnabled()) emitParticles(out, *p, view);
}

}  // namespace engine::render
