// Draws the game's icon, a bright rounded cube bearing 2048, as PNG files of the given sizes:
// make_icons OUTDIR SIZE... writes OUTDIR/SIZExSIZE/apps/NAME.png (the hicolor layout).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "engine/render/png.hpp"

namespace {

using glm::vec2;
using glm::vec4;

// Signed distance from p to a box with rounded corners, negative inside. The box is shrunk by r
// and the distance then reduced by r, so `half` is the full half-extent including the rounding: at
// centre + (half.x, 0), q.x is r, the length is r and the result is 0.
float roundedBox(vec2 p, vec2 centre, vec2 half, float r) {
    const vec2 q = glm::abs(p - centre) - half + vec2(r);
    return glm::length(glm::max(q, vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}

float segment(vec2 p, vec2 a, vec2 b, float r) {
    const vec2 pa = p - a, ba = b - a;
    // Clamping h keeps the nearest point between a and b, which gives the stroke round ends. The
    // two points must differ, or this divides by zero.
    const float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
    return glm::length(pa - ba * h) - r;
}

// Seven-segment digits in a unit cell (x 0..1, y 0..1 down): bits a b c d e f g.
constexpr std::array<int, 10> Segments = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};

// Distance to the nearest lit stroke of d, which must be 0 to 9 because it indexes the table.
// `stroke` is a half-width in the units of p and isn't scaled by the cell.
float digit(vec2 p, int d, vec2 origin, vec2 cell, float stroke) {
    auto at = [&](float x, float y) { return origin + vec2(x, y) * cell; };
    const vec2 tl = at(0, 0), tr = at(1, 0), ml = at(0, 0.5f), mr = at(1, 0.5f), bl = at(0, 1), br = at(1, 1);
    // The order must match the bits, lowest first: 1 is 0x06, so bits 1 and 2 light the two
    // right-hand strokes.
    const std::array<std::pair<vec2, vec2>, 7> seg = {
        {{tl, tr}, {tr, mr}, {mr, br}, {bl, br}, {ml, bl}, {tl, ml}, {ml, mr}}};
    float dist = 1e9f;
    for (int i = 0; i < 7; ++i)
        if (Segments[size_t(d)] >> i & 1)
            dist = std::min(dist, segment(p, seg[size_t(i)].first, seg[size_t(i)].second, stroke));
    return dist;
}

// Coverage of a signed distance (negative inside) for a pixel of width `aa`.
float cover(float d, float aa) {
    // An edge passing through the pixel's centre gives 0.5; coverage reaches 1 at half of aa
    // inside and 0 at half of aa outside.
    return std::clamp(0.5f - d / aa, 0.0f, 1.0f);
}

// Blends src over dst with colour not premultiplied by alpha, hence the division by the resulting
// alpha.
void over(vec4& dst, const vec4& src, float a) {
    const float sa = src.a * a;
    const float oa = sa + dst.a * (1.0f - sa);
    // Both layers are fully transparent here, and dividing by oa would give NaN.
    if (oa <= 0.0f) return;
    const glm::vec3 c = (glm::vec3(src) * sa + glm::vec3(dst) * dst.a * (1.0f - sa)) / oa;
    dst = vec4(c, oa);
}

std::vector<uint8_t> drawIcon(int size) {
    std::vector<uint8_t> rgba(size_t(size) * size * 4);
    // Shapes are laid out in a unit square, so one pixel is 1/size wide and the same numbers serve
    // each size.
    const float aa = 1.0f / float(size);
    const vec4 side{0.85f, 0.42f, 0.05f, 1.0f}, face{1.0f, 0.62f, 0.11f, 1.0f},
        shine{1.0f, 0.80f, 0.36f, 1.0f};
    const vec4 ink{1.0f, 1.0f, 1.0f, 1.0f}, shadow{0.0f, 0.0f, 0.0f, 0.25f};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const vec2 p{(float(x) + 0.5f) * aa, (float(y) + 0.5f) * aa};
            vec4 c{0.0f};
            // Layers go from back to front. Tripling the width spreads the shadow's edge over
            // three pixels.
            over(c, shadow, cover(roundedBox(p, {0.52f, 0.56f}, {0.42f, 0.40f}, 0.12f), aa * 3.0f));
            // The cube's depth below its face, then the face with a lighter top edge.
            over(c, side, cover(roundedBox(p, {0.5f, 0.54f}, {0.42f, 0.40f}, 0.12f), aa));
            over(c, face, cover(roundedBox(p, {0.5f, 0.48f}, {0.42f, 0.38f}, 0.11f), aa));
            over(c, shine, 0.6f * cover(roundedBox(p, {0.5f, 0.22f}, {0.34f, 0.05f}, 0.05f), aa));
            // "2048" in four cells across the face.
            const float cellW = 0.12f, cellH = 0.24f, gap = 0.07f, stroke = 0.022f;
            // Centres the row: it is 4 * 0.12 + 3 * 0.07 = 0.69 wide, so it starts at 0.155.
            const float left = 0.5f - (4.0f * cellW + 3.0f * gap) / 2.0f;
            float d = 1e9f;
            const int number[4] = {2, 0, 4, 8};
            for (int i = 0; i < 4; ++i) {
                const vec2 origin{left + float(i) * (cellW + gap), 0.48f - cellH / 2.0f};
                // Merging the digits into one distance lets the ink be blended once per pixel.
                d = std::min(d, digit(p, number[i], origin, {cellW, cellH}, stroke));
            }
            over(c, ink, cover(d, aa));
            uint8_t* out = &rgba[(size_t(y) * size + x) * 4];
            for (int k = 0; k < 4; ++k) out[k] = uint8_t(std::lround(std::clamp(c[k], 0.0f, 1.0f) * 255.0f));
        }
    return rgba;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: make_icons OUTDIR NAME SIZE...\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const std::string name = argv[2];
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        // Text that isn't a number makes atoi return 0, which is rejected here too. Icons already
        // written for earlier sizes stay.
        if (size < 16 || size > 1024) {
            std::fprintf(stderr, "make_icons: size %s is not from 16 to 1024\n", argv[i]);
            return 2;
        }
        const std::string s = std::to_string(size);
        const std::filesystem::path dir = out / (s + "x" + s) / "apps";
        std::filesystem::create_directories(dir);
        const std::vector<uint8_t> pixels = drawIcon(size);
        if (!engine::render::writePng((dir / (name + ".png")).string(), size, size, 4, pixels.data())) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", (dir / (name + ".png")).c_str());
            return 1;
        }
    }
    return 0;
}
