// Paints the icon atlas from signed distance shapes, anti-aliased by their distance to the edge.
#include "engine/render/sprites.hpp"

#include <algorithm>
#include <cmath>

#include "engine/render/parallel.hpp"

namespace engine::render {

namespace {

using glm::vec2;
using glm::vec4;

// Takes colour as 0xRRGGBB with straight alpha; Pen::fill does the premultiplying. For instance
// 0xff9f1a gives about (1.0, 0.62, 0.10).
vec4 rgb(uint32_t hex, float a = 1.0f) {
    return {float((hex >> 16) & 0xff) / 255.0f, float((hex >> 8) & 0xff) / 255.0f, float(hex & 0xff) / 255.0f,
            a};
}
const vec4 White{1.0f};

// The shape functions share one convention: coordinates in cell units with y growing with the
// pixel row, and a result below zero inside, zero on the edge and above zero outside. So min joins
// shapes, max intersects them, and subtracting a number grows a shape by that much.
float circle(vec2 p, vec2 c, float r) {
    return glm::length(p - c) - r;
}

// `half` is the full half size with the rounding included, so r cuts the corners without widening
// the box. With half.x 0.17 and r 0.06, the point 0.17 right of the centre has q.x = 0.06 and a
// distance of 0.06 - 0.06 = 0. Keep r no larger than the smaller half size.
float box(vec2 p, vec2 c, vec2 half, float r) {
    const vec2 q = glm::abs(p - c) - half + r;
    return glm::length(glm::max(q, vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}

// A line with round caps, where r is half its thickness. The ends must differ: with a equal to b,
// h would be 0 / 0.
float segment(vec2 p, vec2 a, vec2 b, float r) {
    const vec2 pa = p - a, ba = b - a;
    const float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
    return glm::length(pa - ba * h) - r;
}

// Exact distance to a simple polygon; negative inside.
template <size_t N>
float polygon(vec2 p, const vec2 (&v)[N]) {
    // Holds the squared distance to the nearest edge so far, so one root at the end is enough.
    float d = glm::dot(p - v[0], p - v[0]);
    float s = 1.0f;
    for (size_t i = 0, j = N - 1; i < N; j = i, ++i) {
        // Consecutive points must differ, since a zero-length edge would divide by zero below.
        const vec2 e = v[j] - v[i], w = p - v[i];
        const vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
        d = std::min(d, glm::dot(b, b));
        // Even-odd test: the sign flips for every edge that a horizontal ray from p crosses, so
        // the points may run either way round. One comparison includes its end and the other does
        // not, so a ray through a shared vertex does not count it twice.
        const bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

// Ten corners 36 degrees apart alternate between the two radii. The first lies at -90 degrees,
// which is towards smaller y, so one tip points to the top of the picture.
float star(vec2 p, vec2 c, float outer, float inner) {
    vec2 v[10];
    for (int k = 0; k < 10; ++k) {
        const float a = glm::radians(-90.0f + 36.0f * float(k));
        v[k] = c + (k % 2 ? inner : outer) * vec2(std::cos(a), std::sin(a));
    }
    return polygon(p, v);
}

// The part of a ring within `halfAngle` of the +x direction from its centre.
float arc(vec2 p, vec2 c, float r, float thickness, float halfAngle) {
    const vec2 q = p - c;
    const float ring = std::abs(glm::length(q) - r) - thickness;
    // For a point at angle t from +x this equals its distance from the centre times sin(|t| -
    // halfAngle), so it is negative just inside the wedge.
    const float clip = std::abs(q.y) * std::cos(halfAngle) - q.x * std::sin(halfAngle);
    // The cut ends are flat, not rounded. Past their corners the value is less than the true
    // distance, which does no harm to a fill that only looks half a texel beyond the edge.
    return std::max(ring, clip);
}

// Accumulates premultiplied colour for one pixel, back to front.
struct Pen {
    vec2 p;
    float aa;  // one texel, in cell units
    vec4 acc{0.0f};
    // Coverage falls from 1 to 0 over one texel centred on the edge: d = -aa/2 gives 1, d = 0
    // gives 0.5 and d = aa/2 gives 0. The colour comes in with straight alpha and is premultiplied
    // here, then laid over what is already there, so the order of calls is the order of layers.
    void fill(float d, const vec4& c) {
        const float a = std::clamp(0.5f - d / aa, 0.0f, 1.0f) * c.a;
        acc = vec4(glm::vec3(c) * a, a) + acc * (1.0f - a);
    }
    // Scales colour and alpha together, so it cuts a transparent hole through everything painted
    // so far; later fills are not affected.
    void erase(float d) { acc *= 1.0f - std::clamp(0.5f - d / aa, 0.0f, 1.0f); }
};

void bomb(Pen& g) {
    const vec2 p = g.p;
    const vec2 fuse[] = {{0.60f, 0.30f}, {0.70f, 0.20f}, {0.76f, 0.22f}, {0.66f, 0.32f}};
    g.fill(segment(p, {0.70f, 0.24f}, {0.80f, 0.14f}, 0.025f), rgb(0xc89b5d));
    g.fill(polygon(p, fuse) - 0.02f, rgb(0x5a6375));
    // A pale rim keeps the dark body visible on dark panels.
    g.fill(circle(p, {0.45f, 0.58f}, 0.345f), rgb(0xe9edf3));
    // Smaller than the disc below it by 0.025, which is the width of rim left showing.
    g.fill(circle(p, {0.45f, 0.58f}, 0.32f), rgb(0x2f3542));
    g.fill(circle(p, {0.35f, 0.47f}, 0.085f), vec4(1.0f, 1.0f, 1.0f, 0.4f));
    g.fill(star(p, {0.82f, 0.12f}, 0.11f, 0.05f), rgb(0xff9f1a));
    g.fill(circle(p, {0.82f, 0.12f}, 0.035f), rgb(0xfff1a8));
}

void ramp(Pen& g) {
    const vec2 wedge[] = {{0.14f, 0.78f}, {0.86f, 0.78f}, {0.86f, 0.34f}};
    g.fill(polygon(g.p, wedge) - 0.04f, White);
    g.fill(circle(g.p, {0.27f, 0.55f}, 0.09f), White);
}

void sound(Pen& g) {
    const vec2 cone[] = {{0.28f, 0.38f}, {0.50f, 0.20f}, {0.50f, 0.80f}, {0.28f, 0.62f}};
    // All parts are joined into one distance and filled once, so that soft edges do not blend
    // twice where parts touch.
    float d = std::min(box(g.p, {0.22f, 0.5f}, {0.08f, 0.11f}, 0.02f), polygon(g.p, cone) - 0.02f);
    d = std::min(d, arc(g.p, {0.50f, 0.5f}, 0.17f, 0.035f, 0.85f));
    d = std::min(d, arc(g.p, {0.50f, 0.5f}, 0.31f, 0.035f, 0.85f));
    g.fill(d, White);
}

void vibrate(Pen& g) {
    g.fill(box(g.p, {0.5f, 0.5f}, {0.17f, 0.30f}, 0.06f), White);
    // The hole has to come after the body and before the dot; erasing last would be able to cut
    // into later parts.
    g.erase(box(g.p, {0.5f, 0.47f}, {0.11f, 0.21f}, 0.02f));
    g.fill(circle(g.p, {0.5f, 0.74f}, 0.025f), White);
    // Starts well outside, so the first bar's distance replaces it near the bars.
    float d = 1.0f;
    for (float side : {-1.0f, 1.0f}) {
        d = std::min(d, segment(g.p, {0.5f + side * 0.27f, 0.36f}, {0.5f + side * 0.27f, 0.64f}, 0.03f));
        d = std::min(d, segment(g.p, {0.5f + side * 0.38f, 0.42f}, {0.5f + side * 0.38f, 0.58f}, 0.03f));
    }
    g.fill(d, White);
}

void skin(Pen& g) {
    const vec2 top[] = {{0.5f, 0.12f}, {0.87f, 0.31f}, {0.5f, 0.50f}, {0.13f, 0.31f}};
    const vec2 left[] = {{0.13f, 0.31f}, {0.5f, 0.50f}, {0.5f, 0.91f}, {0.13f, 0.71f}};
    const vec2 right[] = {{0.5f, 0.50f}, {0.87f, 0.31f}, {0.87f, 0.71f}, {0.5f, 0.91f}};
    // Adding to a distance shrinks the shape: each face draws back by 0.018, leaving a transparent
    // seam 0.036 wide between neighbours.
    const float gap = 0.018f;
    g.fill(polygon(g.p, top) + gap, White);
    g.fill(polygon(g.p, left) + gap, vec4(0.80f, 0.80f, 0.80f, 1.0f));
    g.fill(polygon(g.p, right) + gap, vec4(0.62f, 0.62f, 0.62f, 1.0f));
}

void coin(Pen& g) {
    g.fill(circle(g.p, {0.5f, 0.5f}, 0.42f), rgb(0xe49b0f));
    g.fill(circle(g.p, {0.5f, 0.5f}, 0.34f), rgb(0xffcf33));
    // The absolute value turns the disc's edge into a line: here a ring from radius 0.252 to
    // 0.288.
    g.fill(std::abs(circle(g.p, {0.5f, 0.5f}, 0.27f)) - 0.018f, rgb(0xf2b01e));
    g.fill(box(g.p, {0.5f, 0.5f}, {0.055f, 0.15f}, 0.05f), rgb(0xe49b0f));
}

void play(Pen& g) {
    const vec2 tri[] = {{0.34f, 0.25f}, {0.78f, 0.5f}, {0.34f, 0.75f}};
    // Growing the triangle by 0.07 also rounds its corners, so the picture is larger than the
    // points suggest.
    g.fill(polygon(g.p, tri) - 0.07f, White);
}

void next(Pen& g) {
    float d = segment(g.p, {0.16f, 0.5f}, {0.74f, 0.5f}, 0.075f);
    d = std::min(d, segment(g.p, {0.80f, 0.5f}, {0.55f, 0.25f}, 0.075f));
    d = std::min(d, segment(g.p, {0.80f, 0.5f}, {0.55f, 0.75f}, 0.075f));
    g.fill(d, White);
}

void lock(Pen& g) {
    const vec2 q = g.p - vec2(0.5f, 0.40f);
    // Taking the max with q.y keeps the upper half of the ring. The legs below continue it at x =
    // 0.5 - 0.17 and 0.5 + 0.17 with the same half thickness, and their ends vanish behind the
    // body, whose top is at 0.67 - 0.22 = 0.45.
    float shackle = std::max(std::abs(glm::length(q) - 0.17f) - 0.05f, q.y);
    shackle = std::min(shackle, segment(g.p, {0.33f, 0.40f}, {0.33f, 0.52f}, 0.05f));
    shackle = std::min(shackle, segment(g.p, {0.67f, 0.40f}, {0.67f, 0.52f}, 0.05f));
    g.fill(shackle, White);
    g.fill(box(g.p, {0.5f, 0.67f}, {0.28f, 0.22f}, 0.06f), White);
    g.fill(std::min(circle(g.p, {0.5f, 0.63f}, 0.06f), box(g.p, {0.5f, 0.72f}, {0.028f, 0.08f}, 0.02f)),
           rgb(0x8a94a6));
}

void check(Pen& g) {
    const float d = std::min(segment(g.p, {0.18f, 0.53f}, {0.40f, 0.75f}, 0.085f),
                             segment(g.p, {0.40f, 0.75f}, {0.84f, 0.28f}, 0.085f));
    g.fill(d, White);
}

void starIcon(Pen& g) {
    const float d = star(g.p, {0.5f, 0.54f}, 0.44f, 0.20f);
    // One distance filled twice makes an outline: grown by 0.025 in the dark colour, then shrunk
    // by 0.03 in the light one, which leaves a border 0.055 wide. Several pictures below do the
    // same.
    g.fill(d - 0.025f, rgb(0xf29d00));
    g.fill(d + 0.03f, rgb(0xffd23f));
}

// The "off" switches: the on picture, greyed, with a slash through it.
void slashed(Pen& g, void (*on)(Pen&)) {
    Pen under{g.p, g.aa};
    on(under);
    // Replaces whatever g held, so nothing may be painted before it. Scaling premultiplied colour
    // makes the picture more see-through: solid white becomes 0.55 in all four channels.
    g.acc = under.acc * 0.55f;
    // Cuts wider than the slash that follows, leaving a clear gap of 0.085 - 0.05 = 0.035 on
    // either side of it.
    g.erase(segment(g.p, {0.18f, 0.18f}, {0.82f, 0.82f}, 0.085f));
    g.fill(segment(g.p, {0.18f, 0.18f}, {0.82f, 0.82f}, 0.05f), White);
}
void soundOff(Pen& g) {
    slashed(g, sound);
}
void vibrateOff(Pen& g) {
    slashed(g, vibrate);
}

// One isometric cube of a tile picture: top, left and right faces, shaded from one colour.
void isoCube(Pen& g, vec2 c, float r, const vec4& colour) {
    // The three faces meet at c, and the outline is a hexagon of radius r around it; 0.87 is about
    // cos 30 degrees. With r = 0.19 the cube reaches 0.165 to each side.
    const vec2 top[] = {c + r * vec2(0.0f, -1.0f), c + r * vec2(0.87f, -0.5f), c,
                        c + r * vec2(-0.87f, -0.5f)};
    const vec2 left[] = {c + r * vec2(-0.87f, -0.5f), c, c + r * vec2(0.0f, 1.0f),
                         c + r * vec2(-0.87f, 0.5f)};
    const vec2 right[] = {c, c + r * vec2(0.87f, -0.5f), c + r * vec2(0.87f, 0.5f), c + r * vec2(0.0f, 1.0f)};
    // The seams show whatever was painted before the cube, such as a tile's backdrop.
    const float gap = 0.012f;
    g.fill(polygon(g.p, top) + gap, glm::mix(colour, White, 0.25f));
    g.fill(polygon(g.p, left) + gap, colour);
    g.fill(polygon(g.p, right) + gap, vec4(glm::vec3(colour) * 0.72f, colour.a));
}

// A skin's tile: a pyramid of three cubes in its colours on a backdrop of its sky.
void tile(Pen& g, uint32_t sky, uint32_t a, uint32_t b, uint32_t c) {
    // The backdrop must come first, as it would cover the cubes. Colour a goes to the upper cube,
    // b to the lower left and c to the lower right.
    g.fill(box(g.p, {0.5f, 0.5f}, {0.46f, 0.46f}, 0.12f), rgb(sky));
    isoCube(g, {0.31f, 0.66f}, 0.19f, rgb(b));
    isoCube(g, {0.69f, 0.66f}, 0.19f, rgb(c));
    isoCube(g, {0.5f, 0.40f}, 0.19f, rgb(a));
}
void tileClassic(Pen& g) {
    tile(g, 0x8fd3ff, 0xff5d73, 0xffd23f, 0x3a86ff);
}
void tileCandy(Pen& g) {
    tile(g, 0xffd6e8, 0xff70a6, 0xffd670, 0x70d6ff);
    for (vec2 dot : {vec2(0.2f, 0.2f), vec2(0.8f, 0.24f), vec2(0.16f, 0.42f), vec2(0.84f, 0.44f)})
        g.fill(circle(g.p, dot, 0.03f), rgb(0xffffff));
}
void tileNeon(Pen& g) {
    g.fill(box(g.p, {0.5f, 0.5f}, {0.46f, 0.46f}, 0.12f), rgb(0x1b1b3a));
    // The frame line lies over the backdrop and under the cubes, an order that tile() has no place
    // for, so the layers are painted one by one here.
    g.fill(std::abs(box(g.p, {0.5f, 0.5f}, {0.40f, 0.40f}, 0.09f)) - 0.012f, rgb(0x00f5d4));
    isoCube(g, {0.31f, 0.66f}, 0.17f, rgb(0xf15bb5));
    isoCube(g, {0.69f, 0.66f}, 0.17f, rgb(0x00bbf9));
    isoCube(g, {0.5f, 0.41f}, 0.17f, rgb(0xfee440));
}
void tileForest(Pen& g) {
    tile(g, 0xcde7b0, 0x588157, 0xa3b18a, 0xe9c46a);
    const vec2 leaf[] = {{0.14f, 0.30f}, {0.22f, 0.14f}, {0.32f, 0.22f}, {0.24f, 0.34f}};
    g.fill(polygon(g.p, leaf) - 0.01f, rgb(0x3a5a40));
}
void tileOcean(Pen& g) {
    tile(g, 0xbde0fe, 0x023e8a, 0x00b4d8, 0x90e0ef);
    float wave = 1.0f;
    // The centre is swapped like the point, y first: the arcs sit at y = 0.76 and x = 0.26, 0.50
    // and 0.74.
    for (int k = 0; k < 3; ++k)
        // Swapped axes turn the arc to open upwards: a row of little waves.
        wave = std::min(wave, arc({g.p.y, g.p.x}, {0.76f, 0.26f + 0.24f * float(k)}, 0.10f, 0.022f, 1.2f));
    g.fill(wave, rgb(0xffffff, 0.9f));
}
void tileGold(Pen& g) {
    tile(g, 0x3d2c12, 0xffd23f, 0xe0a800, 0xfff1a8);
    g.fill(star(g.p, {0.80f, 0.20f}, 0.10f, 0.045f), rgb(0xfff8d6));
}

// Unlock pictures: what a newly reached number feels like.
void crown(Pen& g) {
    const vec2 body[] = {{0.16f, 0.74f}, {0.16f, 0.34f}, {0.34f, 0.52f}, {0.5f, 0.24f},
                         {0.66f, 0.52f}, {0.84f, 0.34f}, {0.84f, 0.74f}};
    g.fill(polygon(g.p, body) - 0.02f, rgb(0xf29d00));
    g.fill(polygon(g.p, body) + 0.02f, rgb(0xffd23f));
    for (vec2 c : {vec2(0.16f, 0.31f), vec2(0.5f, 0.21f), vec2(0.84f, 0.31f)})
        g.fill(circle(g.p, c, 0.05f), rgb(0xff5d73));
    g.fill(box(g.p, {0.5f, 0.66f}, {0.30f, 0.035f}, 0.02f), rgb(0xfff1a8));
}
void gem(Pen& g) {
    const vec2 outline[] = {{0.22f, 0.38f}, {0.36f, 0.22f}, {0.64f, 0.22f}, {0.78f, 0.38f}, {0.5f, 0.82f}};
    const vec2 facet[] = {{0.36f, 0.38f}, {0.64f, 0.38f}, {0.5f, 0.80f}};
    g.fill(polygon(g.p, outline) - 0.015f, rgb(0x1d7dc7));
    g.fill(polygon(g.p, outline) + 0.02f, rgb(0x4cc9f0));
    g.fill(polygon(g.p, facet), rgb(0x90e0ef));
    g.fill(segment(g.p, {0.24f, 0.38f}, {0.76f, 0.38f}, 0.012f), rgb(0xffffff, 0.8f));
}
void heart(Pen& g) {
    const vec2 tip[] = {{0.16f, 0.46f}, {0.84f, 0.46f}, {0.5f, 0.84f}};
    const float d = std::min(
        {circle(g.p, {0.34f, 0.38f}, 0.19f), circle(g.p, {0.66f, 0.38f}, 0.19f), polygon(g.p, tip) - 0.01f});
    g.fill(d - 0.02f, rgb(0xc9184a));
    g.fill(d + 0.02f, rgb(0xff4d6d));
    g.fill(circle(g.p, {0.31f, 0.33f}, 0.05f), rgb(0xffffff, 0.6f));
}
void bolt(Pen& g) {
    const vec2 shape[] = {{0.56f, 0.10f}, {0.24f, 0.56f}, {0.46f, 0.56f},
                          {0.40f, 0.90f}, {0.76f, 0.42f}, {0.54f, 0.42f}};
    g.fill(polygon(g.p, shape) - 0.025f, rgb(0xf29d00));
    g.fill(polygon(g.p, shape) + 0.01f, rgb(0xfee440));
}
void leaf(Pen& g) {
    // Taking the max keeps only the overlap of the two discs, a lens with two pointed ends.
    const float d = std::max(circle(g.p, {0.36f, 0.62f}, 0.40f), circle(g.p, {0.64f, 0.38f}, 0.40f));
    g.fill(d - 0.02f, rgb(0x3a5a40));
    g.fill(d + 0.02f, rgb(0x6a994e));
    g.fill(segment(g.p, {0.26f, 0.74f}, {0.70f, 0.30f}, 0.018f), rgb(0xd8f3dc));
}
void drop(Pen& g) {
    const vec2 tip[] = {{0.5f, 0.12f}, {0.76f, 0.58f}, {0.24f, 0.58f}};
    const float d = std::min(circle(g.p, {0.5f, 0.62f}, 0.26f), polygon(g.p, tip));
    g.fill(d - 0.02f, rgb(0x0077b6));
    g.fill(d + 0.02f, rgb(0x48cae4));
    g.fill(circle(g.p, {0.42f, 0.62f}, 0.06f), rgb(0xffffff, 0.7f));
}

void gear(Pen& g) {
    const vec2 q = g.p - vec2(0.5f, 0.5f);
    // The cosine peaks eight times around the circle, giving eight teeth. Tripling and clamping it
    // flattens their tops (full height from a cosine of 1/3 up) and the valleys between them, so
    // the radius runs from 0.30 to 0.40.
    const float teeth = std::clamp(std::cos(8.0f * std::atan2(q.y, q.x)) * 3.0f, 0.0f, 1.0f);
    g.fill(glm::length(q) - (0.30f + 0.10f * teeth), White);
    g.erase(circle(g.p, {0.5f, 0.5f}, 0.12f));
}

void cross(Pen& g) {
    const float d = std::min(segment(g.p, {0.25f, 0.25f}, {0.75f, 0.75f}, 0.08f),
                             segment(g.p, {0.75f, 0.25f}, {0.25f, 0.75f}, 0.08f));
    g.fill(d, White);
}

using Painter = void (*)(Pen&);
struct Icon {
    std::string_view name;
    Painter paint;
};
// An entry's index is its cell in the atlas, for build() and find() alike, so a new picture needs
// only a painter and a line here. The names "circle" and "square" would never reach this table,
// because find() answers them first.
const Icon Icons[] = {{"bomb", bomb},
                      {"ramp", ramp},
                      {"sound", sound},
                      {"vibrate", vibrate},
                      {"skin", skin},
                      {"coin", coin},
                      {"play", play},
                      {"next", next},
                      {"lock", lock},
                      {"check", check},
                      {"star", starIcon},
                      {"sound_off", soundOff},
                      {"vibrate_off", vibrateOff},
                      {"tile_classic", tileClassic},
                      {"tile_candy", tileCandy},
                      {"tile_neon", tileNeon},
                      {"tile_forest", tileForest},
                      {"tile_ocean", tileOcean},
                      {"tile_gold", tileGold},
                      {"crown", crown},
                      {"gem", gem},
                      {"heart", heart},
                      {"bolt", bolt},
                      {"leaf", leaf},
                      {"drop", drop},
                      {"gear", gear},
                      {"cross", cross}};
constexpr int IconCount = int(sizeof(Icons) / sizeof(Icons[0]));
// Icons keep this margin (in cell units) to the cell edge, so mipmaps do not bleed between cells.
constexpr float Margin = 0.04f;

}  // namespace

// The list is made on the first call and kept, so the reference stays valid. Names come in cell
// order, without the plain shapes that find() also knows.
const std::vector<std::string_view>& SpriteAtlas::iconNames() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> n;
        for (const Icon& i : Icons) n.push_back(i.name);
        return n;
    }();
    return names;
}

void SpriteAtlas::build() {
    // Rounds up, so a partly filled last row still gets its space.
    const int rows = (IconCount + Columns - 1) / Columns;
    width_ = Columns * Cell;
    // Whole cells only, no power of two: every mip level down to a texel per cell still halves exactly.
    height_ = rows * Cell;
    // Sets the final size before the threads start, as they write through pointers into this
    // buffer. Cells without an icon stay fully transparent.
    pixels_.assign(size_t(width_) * size_t(height_) * 4, 0);
    const float scale = 1.0f - 2.0f * Margin;
    // Every cell is painted on its own; each thread writes only its cells' pixels.
    parallelFor(IconCount, [&](int i) {
        const int cx = (i % Columns) * Cell, cy = (i / Columns) * Cell;
        for (int y = 0; y < Cell; ++y)
            for (int x = 0; x < Cell; ++x) {
                Pen pen;
                // Samples at the texel's centre and maps the cell without its margin to 0..1: 0.04
                // becomes 0 and 0.96 becomes 1. Texels in the margin get values slightly outside
                // that range, so a shape drawn past 0..1 eats into the margin.
                pen.p = (vec2((float(x) + 0.5f) / Cell, (float(y) + 0.5f) / Cell) - Margin) / scale;
                // Removing the margin magnifies the coordinates, so a texel measures 1 / scale
                // times more in the pen's units than in the cell.
                pen.aa = 1.0f / (Cell * scale);
                // Painters may run at the same time on different threads, so they must change
                // nothing but the pen they are given.
                Icons[i].paint(pen);
                uint8_t* px = &pixels_[(size_t(cy + y) * size_t(width_) + size_t(cx + x)) * 4];
                // The bytes stay premultiplied, as the quad shader's icon mode expects: it
                // multiplies them by a tint that is premultiplied too.
                for (int c = 0; c < 4; ++c)
                    px[c] = uint8_t(std::lround(std::clamp(pen.acc[c], 0.0f, 1.0f) * 255.0f));
            }
    });
}

// Gives the plain shapes without looking at the atlas. An unknown name, or an icon asked for
// before build(), falls through to Rounded; the width check also keeps the divisions below from
// dividing by zero.
SpriteRef SpriteAtlas::find(std::string_view name) const {
    if (name == "circle") return {SpriteRef::Shape::Circle};
    if (name == "square") return {SpriteRef::Shape::Square};
    for (int i = 0; i < IconCount; ++i)
        if (Icons[i].name == name && width_ > 0) {
            const vec2 size(float(Cell) / float(width_), float(Cell) / float(height_));
            // Column and row come from the index just as in build(). If there were 8 columns and 4
            // rows, index 10 would be column 2, row 1, with its corner at (0.25, 0.25). The
            // rectangle takes in the margin, so the picture fills 92% of a quad's width.
            const vec2 min(float(i % Columns) * size.x, float(i / Columns) * size.y);
            return {SpriteRef::Shape::Icon, min, min + size};
        }
    return {SpriteRef::Shape::Rounded};
}

}  // namespace engine::render
