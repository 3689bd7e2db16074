// A signed-distance glyph atlas made with SDL_ttf (no GL), and the text measuring both text paths share.
#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine::render {

struct Glyph {
    float advance = 0.0f;                // pen advance, base pixels
    glm::vec2 offset{0.0f};              // bottom left of the quad from the pen on the baseline (y up)
    glm::vec2 size{0.0f};                // quad size, base pixels; zero for blanks
    glm::vec2 uvMin{0.0f}, uvMax{0.0f};  // uvMin at the quad's top left
};

class Font {
public:
    // Glyphs are rasterised at this pixel size; layouts scale from it.
    static constexpr int BaseSize = 64;
    // Distance, in base pixels, that the field spans on each side of an outline.
    static constexpr float Spread = 6.0f;
    // How far a glyph's quad reaches past its ink, in base pixels: the field's whole reach, which
    // outlines, soft shadows and the smoothing of small text use. The field is stored a pixel wider, of
    // zeros, which shading would only pay for.
    static constexpr float QuadMargin = Spread;

    // Builds the atlas from a TrueType file; false with a one-line reason on failure.
    bool load(const std::string& path, std::string& error);
    bool loaded() const { return atlasW_ > 0; }

    float ascent() const { return ascent_; }
    float descent() const { return descent_; }  // negative: below the baseline
    float lineHeight() const { return ascent_ - descent_; }
    float lineSkip() const { return lineSkip_; }

    // The glyph for a code point; '?' stands in for code points the atlas lacks.
    const Glyph& glyph(uint32_t codepoint) const;
    // Width of one line at the base size (stops at a line break).
    float measure(std::string_view utf8) const;

    int atlasWidth() const { return atlasW_; }
    int atlasHeight() const { return atlasH_; }
    // One byte per texel: 0.5 on the outline, larger inside. Empty after freePixels().
    const std::vector<uint8_t>& atlas() const { return atlas_; }
    // Drops the texels once a GPU copy holds them; glyph metrics and measuring stay.
    void freePixels() { std::vector<uint8_t>().swap(atlas_); }

private:
    float ascent_ = 0, descent_ = 0, lineSkip_ = 0;
    Glyph ascii_[128]{};
    bool hasAscii_[128]{};
    std::unordered_map<uint32_t, Glyph> others_;
    Glyph fallback_{};
    int atlasW_ = 0, atlasH_ = 0;
    std::vector<uint8_t> atlas_;
};

// Decodes one UTF-8 code point at i and advances i; malformed bytes decode as U+FFFD.
uint32_t nextCodepoint(std::string_view s, size_t& i);

// The bundled-with-the-system bold sans face the game uses.
const char* defaultFontPath();

// World units per base pixel for a 3D label: `size` is the line height; text wider than maxWidth
// (when > 0) shrinks to fit. `width` receives the widest line's width in world units.
float fitLabelScale(const Font& font, std::string_view text, float size, float maxWidth, float& width);

// Widest line (base pixels) and line count of a text with '\n' breaks.
void measureBlock(const Font& font, std::string_view text, float& widest, int& lines);

}  // namespace engine::render
