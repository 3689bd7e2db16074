// Rasterises glyphs with SDL_ttf at twice the base size, turns them into distance fields and packs them.
#include "engine/render/font.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/platform/sdl_api.hpp"
#include "engine/render/parallel.hpp"

namespace engine::render {

namespace {

// Turns a TrueType face into a signed-distance atlas and measures text with the resulting metrics.
// Font::load() renders each wanted glyph enlarged, rasterise() converts its coverage into
// distances and averages them down to base pixels, and the fields are then packed on shelves and
// copied into one texture. Measuring decodes UTF-8 with nextCodepoint() and adds up glyph advances
// in base pixels, without kerning; fitLabelScale() converts the result to world units. Lookups
// give useful glyphs only after load() has succeeded.
constexpr int Oversample = 2;

// Exact 1D squared distance transform (lower envelope of parabolas), linear time.
void distance1d(const double* f, int n, double* d, int* v, double* z) {
    const double inf = std::numeric_limits<double>::infinity();
    // v[0..k] holds the roots of the parabolas on the envelope, and parabola k is lowest from z[k]
    // to z[k + 1], so z needs n + 1 entries. n must be at least 1.
    int k = 0;
    v[0] = 0;
    z[0] = -inf;
    z[1] = inf;
    // Where the parabolas rooted at q and p meet. q is the larger, so the divisor is positive:
    // roots 0 and 3 with equal heights give 9 / 6 = 1.5, the midpoint.
    auto cross = [&](int q, int p) {
        return ((f[q] + double(q) * q) - (f[p] + double(p) * p)) / (2.0 * q - 2.0 * p);
    };
    for (int q = 1; q < n; ++q) {
        // If the new parabola overtakes the last one at or before that one's start, the last is
        // hidden everywhere and is dropped. z[0] is minus infinity, which stops the loop before k
        // goes below 0.
        double s = cross(q, v[k]);
        while (s <= z[k]) s = cross(q, v[--k]);
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = inf;
    }
    k = 0;
    // q only grows, so k never has to go back; this keeps the pass linear.
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < double(q)) ++k;
        d[q] = double(q - v[k]) * (q - v[k]) + f[v[k]];
    }
}

// Squared distance from each texel to the nearest texel where `feature` is set.
void distance2d(const std::vector<uint8_t>& feature, int w, int h, std::vector<double>& out) {
    // Has to be finite: with real infinities the subtraction in distance1d would give NaN. It only
    // needs to exceed any squared distance in the field.
    const double inf = 1e20;
    out.assign(size_t(w) * size_t(h), 0.0);
    for (size_t i = 0; i < out.size(); ++i) out[i] = feature[i] ? 0.0 : inf;
    const size_t n = size_t(std::max(w, h));
    std::vector<double> f(n), d(n), z(n + 1);
    std::vector<int> v(n);
    // Squared distances split by axis, so columns go first and rows then work on their results. A
    // feature 4 rows and 3 columns away counts 16 after this pass and 16 + 9 = 25 after the next.
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) f[size_t(y)] = out[size_t(y * w + x)];
        distance1d(f.data(), h, d.data(), v.data(), z.data());
        for (int y = 0; y < h; ++y) out[size_t(y * w + x)] = d[size_t(y)];
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) f[size_t(x)] = out[size_t(y * w + x)];
        distance1d(f.data(), w, d.data(), v.data(), z.data());
        for (int x = 0; x < w; ++x) out[size_t(y * w + x)] = d[size_t(x)];
    }
}

struct Raster {
    uint32_t codepoint;
    Glyph glyph;
    int w = 0, h = 0;            // field size in base pixels
    std::vector<uint8_t> field;  // w * h
    int x = 0, y = 0;            // place in the atlas
    // The glyph's ink at the high resolution, until its field is made.
    std::vector<uint8_t> ink;  // inkW * inkH alpha
    int inkW = 0, inkH = 0, penX = 0;
};

// Renders the glyph's ink; SDL_ttf's font is not shared between threads, so this part runs on one.
bool render(const SdlApi& sdl, const TtfApi& ttf, TTF_Font* font, uint32_t cp, Raster& r) {
    int minx, maxx, miny, maxy, advance;
    if (ttf.GlyphMetrics32(font, cp, &minx, &maxx, &miny, &maxy, &advance) != 0) return false;
    r.codepoint = cp;
    r.glyph.advance = float(advance) / Oversample;
    // The rendered surface puts the pen at x = max(0, -minx) and the baseline at the ascent.
    r.penX = std::max(0, -minx);
    SDL_Surface* raw = ttf.RenderGlyph32_Blended(font, cp, SDL_Color{255, 255, 255, 255});
    if (!raw) return true;  // a blank such as the space
    SDL_Surface* s = sdl.ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    sdl.FreeSurface(raw);
    if (!s) return true;
    sdl.LockSurface(s);
    r.inkW = s->w;
    r.inkH = s->h;
    r.ink.resize(size_t(s->w) * size_t(s->h));
    for (int y = 0; y < s->h; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) r.ink[size_t(y * s->w + x)] = uint8_t(row[x] >> 24);
    }
    sdl.UnlockSurface(s);
    sdl.FreeSurface(s);
    return true;
}

// Turns the rendered ink into the glyph's distance field; glyphs are independent of each other.
void makeField(int ascentHi, Raster& r) {
    auto alpha = [&](int x, int y) { return r.ink[size_t(y * r.inkW + x)]; };
    // Bounding box of the ink.
    int x0 = r.inkW, y0 = r.inkH, x1 = -1, y1 = -1;
    for (int y = 0; y < r.inkH; ++y)
        for (int x = 0; x < r.inkW; ++x)
            if (alpha(x, y) > 0) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < 0) {
        r.ink = {};
        return;
    }
    const int pad = int(Font::Spread) * Oversample + Oversample;
    // Work area at the high resolution, padded and rounded to a multiple of the oversampling.
    int hw = (x1 - x0 + 1) + 2 * pad, hh = (y1 - y0 + 1) + 2 * pad;
    hw += (Oversample - hw % Oversample) % Oversample;
    hh += (Oversample - hh % Oversample) % Oversample;
    std::vector<uint8_t> inside(size_t(hw) * size_t(hh), 0), outside(size_t(hw) * size_t(hh), 1);
    std::vector<float> cover(size_t(hw) * size_t(hh), 0.0f);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const size_t i = size_t((y - y0 + pad) * hw + (x - x0 + pad));
            const uint8_t a = alpha(x, y);
            cover[i] = float(a) / 255.0f;
            inside[i] = a >= 128;
            outside[i] = a < 128;
        }
    r.ink = {};
    std::vector<double> dOut, dIn;
    distance2d(inside, hw, hh, dOut);  // for outside texels: how far the ink is
    distance2d(outside, hw, hh, dIn);  // for inside texels: how far the edge is
    std::vector<float> sd(size_t(hw) * size_t(hh));
    for (size_t i = 0; i < sd.size(); ++i) {
        // Edge texels use their coverage for a sub-texel position of the outline.
        float d = inside[i] ? -(float(std::sqrt(dIn[i])) - 0.5f) : float(std::sqrt(dOut[i])) - 0.5f;
        if (cover[i] > 0.0f && cover[i] < 1.0f && std::abs(d) <= 1.0f) d = 0.5f - cover[i];
        sd[i] = d;
    }
    r.w = hw / Oversample;
    r.h = hh / Oversample;
    r.field.resize(size_t(r.w) * size_t(r.h));
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
            float sum = 0.0f;
            for (int dy = 0; dy < Oversample; ++dy)
                for (int dx = 0; dx < Oversample; ++dx)
                    sum += sd[size_t((y * Oversample + dy) * hw + x * Oversample + dx)];
            const float d = sum / float(Oversample * Oversample) / Oversample;  // base pixels, + outside
            const float v = std::clamp(0.5f - d / (2.0f * Font::Spread), 0.0f, 1.0f);
            r.field[size_t(y * r.w + x)] = uint8_t(std::lround(v * 255.0f));
        }
    // Quad placement relative to the pen on the baseline, y up, in base pixels.
    const float left = float(x0 - pad - r.penX) / Oversample;
    const float top = float(ascentHi - (y0 - pad)) / Oversample;
    r.glyph.size = {float(r.w), float(r.h)};
    r.glyph.offset = {left, top - float(r.h)};
}

}  // namespace

const char* defaultFontPath() {
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
}

bool Font::load(const std::string& path, std::string& error) {
    const SdlApi* sdlApi = loadSdl(error);
    const TtfLibrary ttfLibrary;
    const TtfApi* ttfApi = sdlApi ? ttfLibrary.get(error) : nullptr;
    if (!ttfApi) return false;
    const SdlApi& sdl = *sdlApi;
    const TtfApi& ttf = *ttfApi;
    if (!ttf.WasInit() && ttf.Init() != 0) {
        error = std::string("cannot start SDL_ttf: ") + sdl.GetError();
        return false;
    }
    TTF_Font* font = ttf.OpenFont(path.c_str(), BaseSize * Oversample);
    if (!font) {
        error = "cannot open font " + path + ": " + sdl.GetError();
        return false;
    }
    ttf.SetFontHinting(font, TTF_HINTING_LIGHT);
    const int ascentHi = ttf.FontAscent(font);
    ascent_ = float(ascentHi) / Oversample;
    descent_ = float(ttf.FontDescent(font)) / Oversample;
    lineSkip_ = float(ttf.FontLineSkip(font)) / Oversample;

    std::vector<uint32_t> wanted;
    for (uint32_t c = 32; c < 127; ++c) wanted.push_back(c);
    for (uint32_t c = 160; c < 256; ++c) wanted.push_back(c);
    for (uint32_t c : {0x2022u, 0x2026u, 0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x20ACu,
                       0x2190u, 0x2191u, 0x2192u, 0x2193u, 0x2605u, 0x2713u, 0x2715u, 0x221Eu, 0xFFFDu})
        wanted.push_back(c);
    std::vector<Raster> rasters;
    rasters.reserve(wanted.size());
    for (uint32_t c : wanted) {
        if (!ttf.GlyphIsProvided32(font, c)) continue;
        Raster r;
        if (render(sdl, ttf, font, c, r)) rasters.push_back(std::move(r));
    }
    ttf.CloseFont(font);
    // The fields are most of the start-up's own work; they come out the same on any number of threads.
    parallelFor(int(rasters.size()), [&](int i) { makeField(ascentHi, rasters[size_t(i)]); });
    if (rasters.empty()) {
        error = "font " + path + " has no usable glyphs";
        return false;
    }

    // Shelf packing, tallest first, into a fixed width.
    atlasW_ = 1024;
    std::vector<Raster*> order;
    for (auto& r : rasters) order.push_back(&r);
    std::sort(order.begin(), order.end(), [](const Raster* a, const Raster* b) { return a->h > b->h; });
    int x = 1, y = 1, shelf = 0;
    for (Raster* r : order) {
        if (x + r->w + 1 > atlasW_) {
            x = 1;
            y += shelf + 1;
            shelf = 0;
        }
        r->x = x;
        r->y = y;
        x += r->w + 1;
        shelf = std::max(shelf, r->h);
    }
    // As tall as the shelves, to a multiple of 16 so the mip levels that text is drawn from halve
    // exactly; a power of two would leave a third of it empty (GL 3.3 takes any size).
    atlasH_ = (y + shelf + 1 + 15) / 16 * 16;
    atlas_.assign(size_t(atlasW_) * size_t(atlasH_), 0);
    for (Raster& r : rasters) {
        for (int row = 0; row < r.h; ++row)
            std::copy_n(r.field.begin() + row * r.w, r.w, atlas_.begin() + (r.y + row) * atlasW_ + r.x);
        if (r.w > 0) {
            // The quad keeps QuadMargin of the field's padding (Spread + 1) on each side.
            const float trim = Font::Spread + 1.0f - Font::QuadMargin;
            r.glyph.uvMin = {(float(r.x) + trim) / float(atlasW_), (float(r.y) + trim) / float(atlasH_)};
            r.glyph.uvMax = {(float(r.x + r.w) - trim) / float(atlasW_),
                             (float(r.y + r.h) - trim) / float(atlasH_)};
            r.glyph.offset += trim;
            r.glyph.size -= 2.0f * trim;
        }
        if (r.codepoint < 128) {
            ascii_[r.codepoint] = r.glyph;
            hasAscii_[r.codepoint] = true;
        } else {
            others_[r.codepoint] = r.glyph;
        }
    }
    fallback_ = hasAscii_[int('?')] ? ascii_[int('?')] : rasters.front().glyph;
    return true;
}

const Glyph& Font::glyph(uint32_t cp) const {
    if (cp < 128) return hasAscii_[cp] ? ascii_[cp] : fallback_;
    auto it = others_.find(cp);
    return it == others_.end() ? fallback_ : it->second;
}

float Font::measure(std::string_view s) const {
    float w = 0.0f;
    for (size_t i = 0; i < s.size();) {
        const uint32_t cp = nextCodepoint(s, i);
        if (cp == '\n') break;
        w += glyph(cp).advance;
    }
    return w;
}

uint32_t nextCodepoint(std::string_view s, size_t& i) {
    // i must be below s.size(). Each path advances i by at least one, so loops such as the one in
    // measure() end.
    const auto b = uint8_t(s[i]);
    int extra = 0;
    uint32_t cp = 0;
    if (b < 0x80) {
        ++i;
        return b;
    } else if ((b & 0xE0) == 0xC0) {
        extra = 1, cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2, cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3, cp = b & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    // A sequence cut off by the end of the text uses up the rest as one U+FFFD.
    if (i + size_t(extra) >= s.size()) {
        i = s.size();
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto c = uint8_t(s[i + size_t(k)]);
        if ((c & 0xC0) != 0x80) {
            // Stops at the offending byte instead of skipping it: C3 41 gives U+FFFD and then 'A'.
            i += size_t(k);
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (c & 0x3F);
    }
    i += size_t(extra) + 1;
    return cp;
}

void measureBlock(const Font& font, std::string_view text, float& widest, int& lines) {
    widest = 0.0f;
    // Empty text counts as one line, and a trailing break adds another: "a\n" has two.
    lines = 1;
    size_t start = 0;
    for (;;) {
        const size_t nl = text.find('\n', start);
        widest = std::max(widest,
                          font.measure(text.substr(start, nl == std::string_view::npos ? nl : nl - start)));
        if (nl == std::string_view::npos) break;
        ++lines;
        start = nl + 1;
    }
}

float fitLabelScale(const Font& font, std::string_view text, float size, float maxWidth, float& width) {
    float widest = 0.0f;
    int lines = 1;
    measureBlock(font, text, widest, lines);
    // An unloaded font has line height 0 and gets scale 0 instead of a division by zero.
    float scale = font.lineHeight() > 0.0f ? size / font.lineHeight() : 0.0f;
    width = widest * scale;
    // Shrinks height along with width: a text 4 wide with maxWidth 2 gets half the scale.
    if (maxWidth > 0.0f && width > maxWidth && width > 0.0f) {
        scale *= maxWidth / width;
        width = maxWidth;
    }
    return scale;
}

}  // namespace engine::render
