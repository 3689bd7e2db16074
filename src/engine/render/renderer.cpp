// GL resources and the passes of a frame: shadow map, sky, meshes, labels, effects, UI, resolve.
#include "engine/render/renderer.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>

#include "engine/core/engine.hpp"
#include "engine/log/log.hpp"
#include "engine/render/font.hpp"
#include "engine/render/gl_api.hpp"
#include "engine/render/meshes.hpp"
#include "engine/render/quad_batch.hpp"
#include "engine/render/quality.hpp"
#include "engine/render/scene_lists.hpp"
#include "engine/render/scene_quads.hpp"
#include "engine/render/shaders.hpp"
#include "engine/render/sprites.hpp"
#include "engine/render/ui_quads.hpp"
#include "engine/scene/game_object.hpp"

namespace engine::render {

using namespace engine::gl;

namespace {

constexpr int MeshKinds = 5;

// Small meshes in front first, the floor and walls behind them last: the depth test then spares the
// pixels of the field that cubes cover from the costly lighting, which a software rasteriser feels most.
constexpr std::array<MeshKind, MeshKinds> OpaqueOrder = {MeshKind::RoundedCube, MeshKind::Sphere,
                                                         MeshKind::Wedge, MeshKind::Cube, MeshKind::Plane};

// What each tier pays for. On a software rasteriser every texture read of every pixel counts, so the
// cheaper tiers read less: fewer shadow taps (each still a bilinear comparison, so edges stay soft) and
// a lighter edge filter instead of multisampling.
// How a single-sampled scene gets its edges smoothed: five unfiltered reads, or a fuller filter.
enum class Smoothing { None, Soften, Fxaa };

struct TierSettings {
    int samples;
    int shadowSize;
    int shadowTaps;  // bilinear comparisons per pixel: 1, 2, 4 or 9
    Smoothing smoothing;
    MeshDetail detail;       // of curved meshes; a cube is a few dozen pixels across on a phone-sized view
    bool boxedRoundedCubes;  // rounded cubes drawn as boxes whose lighting rounds the edges
    bool uiByMode;           // the UI drawn run by run, each run with its mode's program alone
};

TierSettings settingsOf(Quality q) {
    switch (q) {
        case Quality::Low:
            return {0, 1024, 2, Smoothing::Soften, MeshDetail::Coarse, true, true};
        case Quality::Medium:
            return {0, 1024, 4, Smoothing::Fxaa, MeshDetail::Full, false, true};
        default:
            return {4, 2048, 9, Smoothing::None, MeshDetail::Full, false, false};
    }
}

// Only the field's boxes and ramps carry checkers and edge lines.
bool marked(MeshKind k) {
    return k == MeshKind::Cube || k == MeshKind::Plane || k == MeshKind::Wedge;
}

size_t meshProgramIndex(Quality q, MeshKind k) {
    return (q == Quality::Low ? 0 : q == Quality::Medium ? 2 : 4) + (marked(k) ? 1 : 0);
}

struct Instance {
    glm::mat4 model;
    glm::vec3 normal0, normal1, normal2;
    glm::vec4 color;
    glm::vec4 params;
};

// A shader's source with its compile-time switches set before the shared text.
std::string withDefines(std::initializer_list<std::pair<const char*, int>> defines, const char* body) {
    std::string source = "#version 330 core\n";
    for (const auto& [name, value] : defines)
        source += std::string("#define ") + name + " " + std::to_string(value) + "\n";
    return source + body;
}

GLuint compile(GLenum type, const char* src, std::string& error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof(log) - 1, nullptr, log);
        error = std::string("shader does not compile: ") + log;
        for (char& c : error)
            if (c == '\n') c = ' ';
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GLuint link(const char* vs, const char* fs, std::string& error) {
    GLuint v = compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return 0;
    GLuint f = compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Detached, the shaders go at once with their compiler state (an attached one lives as long as the
    // program); the linked program keeps all it needs.
    glDetachShader(p, v);
    glDetachShader(p, f);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(p, sizeof(log) - 1, nullptr, log);
        error = std::string("shader program does not link: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// The next mip level of 8-bit texels: each the rounded mean of the 2x2 texels under it (a side of one
// stays one).
std::vector<uint8_t> halved(const uint8_t* src, int w, int h, int channels, int& nw, int& nh) {
    nw = std::max(1, w / 2);
    nh = std::max(1, h / 2);
    std::vector<uint8_t> dst(size_t(nw) * size_t(nh) * size_t(channels));
    for (int y = 0; y < nh; ++y) {
        const size_t r0 = size_t(std::min(2 * y, h - 1)) * size_t(w),
                     r1 = size_t(std::min(2 * y + 1, h - 1)) * size_t(w);
        for (int x = 0; x < nw; ++x) {
            const size_t c0 = size_t(std::min(2 * x, w - 1)), c1 = size_t(std::min(2 * x + 1, w - 1));
            for (int c = 0; c < channels; ++c) {
                auto at = [&](size_t row, size_t col) {
                    return unsigned(src[(row + col) * size_t(channels) + size_t(c)]);
                };
                dst[(size_t(y) * size_t(nw) + size_t(x)) * size_t(channels) + size_t(c)] =
                    uint8_t((at(r0, c0) + at(r0, c1) + at(r1, c0) + at(r1, c1) + 2) / 4);
            }
        }
    }
    return dst;
}

// Mipmaps are made here rather than by glGenerateMipmap: a software driver makes them by drawing, and
// the blit programs it builds for that stay in memory for the context's life.
GLuint texture2d(GLint internal, int w, int h, GLenum format, const void* data, bool mipmaps) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, GL_UNSIGNED_BYTE, data);
    if (mipmaps && data) {
        const int channels = format == GL_RED ? 1 : 4;
        std::vector<uint8_t> level;
        const uint8_t* src = static_cast<const uint8_t*>(data);
        for (int l = 1; w > 1 || h > 1; ++l) {
            int nw = 0, nh = 0;
            level = halved(src, w, h, channels, nw, nh);
            w = nw, h = nh;
            glTexImage2D(GL_TEXTURE_2D, l, internal, w, h, 0, format, GL_UNSIGNED_BYTE, level.data());
            src = level.data();
        }
    }
    return t;
}

glm::mat3 normalMatrix(const glm::mat4& m) {
    const glm::mat3 a(m);
    const float det = glm::determinant(a);
    return std::abs(det) > 1e-12f ? glm::transpose(glm::inverse(a)) : a;
}

}  // namespace

struct Renderer::Impl {
    // One cut of a mesh; every cut of a mesh draws from the mesh's one instance buffer.
    struct Shape {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei indexCount = 0;
    };
    struct MeshGpu {
        std::array<Shape, 3> shapes;  // by MeshDetail; flat meshes have one, shared
        GLuint instances = 0;
        size_t instanceCapacity = 0;
        // This frame's instances: shadow casters first, then the other opaque ones, then see-through ones.
        std::vector<Instance> casters, opaque, blended, upload;
    };

    // The mesh program per tier (low, medium, high) and surface (plain, marked), with its uniform locations.
    struct MeshProgram {
        GLuint id = 0;
        GLint viewProj, lightViewProj, lightDir, lightColor, ambient, sky, ground, camPos, shadowMap,
            shadowOn, shadowTexel, bevel;
    };
    std::array<MeshProgram, 6> meshPrograms{};
    // Quad programs, each with only the quad modes its draws hold: glyphs, outlined glyphs (labels),
    // icons, lines and particles, panels, or everything the UI draws.
    enum QuadPass { Glyphs, Labels, Icons, Effects, Panels, Overlay, QuadPasses };
    struct QuadProgram {
        GLuint id = 0;
        GLint viewProj = -1;
    };
    std::array<QuadProgram, QuadPasses> quadPrograms{};
    GLuint depthProgram = 0, fxaaProgram = 0, softenProgram = 0, skyProgram = 0;
    GLint depthLightViewProj = -1, fxaaTexel = -1, skyTop = -1, skyBottom = -1;
    size_t labelGlyphQuads = 0;  // labels are glyphs first, then sprites
    // Runs of UI quads of one mode, in drawing order, when the UI is drawn mode by mode.
    struct QuadRun {
        QuadPass pass;
        size_t first, count;
    };
    std::vector<QuadRun> uiRuns;
    GLuint emptyVao = 0;
    std::array<MeshGpu, MeshKinds> meshes;
    GLuint quadVao = 0, quadVbo = 0, quadIbo = 0;
    size_t quadVboCapacity = 0, quadIboQuads = 0;
    GLuint glyphTexture = 0, spriteTexture = 0;
    GLuint shadowFbo = 0, shadowTexture = 0;
    GLuint msaaFbo = 0, msaaColor = 0, msaaDepth = 0;
    GLuint sceneFbo = 0, sceneColor = 0, sceneDepth = 0;
    GLuint resolveFbo = 0, resolveColor = 0, resolveDepth = 0;
    int maxSamples = 0, samples = 0;
    int shadowSize = 0;
    Quality quality = Quality::High;
    TierSettings tier = settingsOf(Quality::High);
    glm::ivec2 targetSize{0};
    bool targetsStale = true;
    bool hasFrame = false;
    bool present = true;
    std::string rendererName;
    // The casters and light the shadow map holds; an unchanged frame leaves the map as it is.
    std::vector<glm::mat4> shadowedCasters, castersNow;
    glm::mat4 shadowedLight{0.0f};
    bool shadowValid = false;

    Font font;
    SpriteAtlas sprites;
    UiBuilder ui;
    QuadBatch labels, effects, overlay;
    FrameStats stats;

    bool init(Quality first, Atlases atlases, std::string& error);
    bool makeTierPrograms(Quality q, Smoothing smoothing, std::string& error);
    bool programsFailed = false;
    void setQuality(Quality q);
    void makeShadowMap(int size);
    void ensureTargets(const glm::ivec2& size);
    bool smoothed() const { return samples == 0 && tier.smoothing != Smoothing::None; }
    GLuint sceneTarget() const { return samples > 0 ? msaaFbo : smoothed() ? sceneFbo : resolveFbo; }
    bool shadowMapCurrent(const glm::mat4& lightViewProj);
    // Whether the tier draws this mesh as a box with rounded lighting.
    bool boxed(MeshKind k) const { return k == MeshKind::RoundedCube && tier.boxedRoundedCubes; }
    // The cut a mesh is drawn with at this tier.
    const Shape& shapeOf(MeshKind k, MeshDetail d) const {
        return boxed(k) ? meshes[size_t(MeshKind::Cube)].shapes[0] : meshes[size_t(k)].shapes[size_t(d)];
    }
    void uploadQuads();
    void drawQuads(QuadPass pass, size_t first, size_t count, const glm::mat4& viewProj);
    void bindInstances(MeshGpu& m, size_t first);
    void collect(const glm::vec3& camPos);
    bool shadowBounds(glm::mat4& lightViewProj, const glm::vec3& lightDir);

    struct View;
    void frame(const glm::ivec2& drawable, const glm::vec2& points);
    void buildFrame(View& view, const glm::vec2& points);
    void shadowPass(const View& view);
    void clearPass(const View& view);
    static glm::vec3 horizonColor(const View& view);
    void skyPass(const View& view);
    void opaquePass(const View& view);
    void transparentPass(const View& view);
    const MeshProgram& useMeshProgram(const View& view, MeshKind kind);
    void drawMeshes(const View& view, MeshKind k, size_t first, size_t count);
    void labelPass(const View& view, size_t& at);
    void effectsPass(const View& view, size_t& at);
    void antialiasPass(const View& view);
    void uiPass(const View& view, size_t& at);
    void presentPass(const View& view);
    ~Impl();
};

// The programs a tier draws with, made the first time it draws: its two mesh programs (plain and
// marked surfaces), its edge filter and its UI's quad programs. Each costs the driver memory for as long
// as the context lives, and most runs only ever use one tier. `smoothing` is the filter the tier really
// runs (a refused multisample target falls back to one).
bool Renderer::Impl::makeTierPrograms(Quality q, Smoothing smoothing, std::string& error) {
    const TierSettings t = settingsOf(q);
    const size_t first = meshProgramIndex(q, MeshKind::RoundedCube);
    for (size_t index = first; index < first + 2 && !meshPrograms[index].id; ++index) {
        const bool marks = index % 2 == 1;
        // Only rounded cubes bend their normals, and they have no marks: the marked program, which
        // shades most of the frame's pixels (the floor and walls), leaves the bending out.
        const std::string fragment = withDefines({{"SHADOW_TAPS", t.shadowTaps},
                                                  {"BEVEL_NORMALS", t.boxedRoundedCubes && !marks},
                                                  {"SURFACE_MARKS", int(marks)}},
                                                 shaders::MeshFragment);
        MeshProgram& mp = meshPrograms[index];
        mp.id = link(shaders::MeshVertex, fragment.c_str(), error);
        if (!mp.id) return false;
        auto u = [&](const char* n) { return glGetUniformLocation(mp.id, n); };
        mp.viewProj = u("uViewProj"), mp.lightViewProj = u("uLightViewProj"), mp.lightDir = u("uLightDir");
        mp.lightColor = u("uLightColor"), mp.ambient = u("uAmbient"), mp.sky = u("uSky");
        mp.ground = u("uGround"), mp.camPos = u("uCamPos"), mp.shadowMap = u("uShadowMap");
        mp.shadowOn = u("uShadowOn"), mp.shadowTexel = u("uShadowTexel"), mp.bevel = u("uBevel");
        glUseProgram(mp.id);
        glUniform1i(mp.shadowMap, 2);
    }
    // Modes per pass: icon, glyph, outline, particle, ribbon, rounded. Labels and effects draw with the
    // Labels, Icons and Effects passes; the UI (no outlined text) with Overlay in one draw, or with the
    // passes of its runs' modes.
    static constexpr std::array<std::array<int, 6>, QuadPasses> passModes = {{{0, 1, 0, 0, 0, 0},
                                                                              {0, 1, 1, 0, 0, 0},
                                                                              {1, 0, 0, 0, 0, 0},
                                                                              {0, 0, 0, 1, 1, 0},
                                                                              {0, 0, 0, 0, 0, 1},
                                                                              {1, 1, 0, 0, 0, 1}}};
    static constexpr QuadPass byMode[] = {Labels, Icons, Effects, Glyphs, Panels};
    static constexpr QuadPass inOne[] = {Labels, Icons, Effects, Overlay};
    for (const QuadPass pass :
         t.uiByMode ? std::span<const QuadPass>(byMode) : std::span<const QuadPass>(inOne)) {
        QuadProgram& qp = quadPrograms[pass];
        if (qp.id) continue;
        const auto& m = passModes[pass];
        const std::string fragment = withDefines({{"HAS_ICON", m[0]},
                                                  {"HAS_GLYPH", m[1]},
                                                  {"HAS_OUTLINE", m[2]},
                                                  {"HAS_PARTICLE", m[3]},
                                                  {"HAS_RIBBON", m[4]},
                                                  {"HAS_ROUNDED", m[5]}},
                                                 shaders::QuadFragment);
        qp.id = link(shaders::QuadVertex, fragment.c_str(), error);
        if (!qp.id) return false;
        qp.viewProj = glGetUniformLocation(qp.id, "uViewProj");
        glUseProgram(qp.id);
        glUniform1i(glGetUniformLocation(qp.id, "uSprites"), 0);
        glUniform1i(glGetUniformLocation(qp.id, "uGlyphs"), 1);
    }
    if (smoothing == Smoothing::Fxaa && !fxaaProgram) {
        fxaaProgram = link(shaders::FullscreenVertex, shaders::FxaaFragment, error);
        if (!fxaaProgram) return false;
        fxaaTexel = glGetUniformLocation(fxaaProgram, "uTexel");
        glUseProgram(fxaaProgram);
        glUniform1i(glGetUniformLocation(fxaaProgram, "uScene"), 0);
    }
    if (smoothing == Smoothing::Soften && !softenProgram) {
        softenProgram = link(shaders::FullscreenVertex, shaders::EdgeSoftenFragment, error);
        if (!softenProgram) return false;
        glUseProgram(softenProgram);
        glUniform1i(glGetUniformLocation(softenProgram, "uScene"), 0);
    }
    glUseProgram(0);
    return true;
}

bool Renderer::Impl::init(Quality first, Atlases atlases, std::string& error) {
    depthProgram = link(shaders::DepthVertex, shaders::DepthFragment, error);
    if (!depthProgram) return false;
    skyProgram = link(shaders::SkyVertex, shaders::SkyFragment, error);
    if (!skyProgram) return false;
    skyTop = glGetUniformLocation(skyProgram, "uTop");
    skyBottom = glGetUniformLocation(skyProgram, "uBottom");
    if (const GLubyte* name = glGetString(GL_RENDERER)) rendererName = reinterpret_cast<const char*>(name);
    const Quality start = first == Quality::Auto ? qualityForRenderer(rendererName) : first;
    if (!makeTierPrograms(start, settingsOf(start).smoothing, error)) return false;
    glGenVertexArrays(1, &emptyVao);
    depthLightViewProj = glGetUniformLocation(depthProgram, "uLightViewProj");
    glUseProgram(0);

    for (int k = 0; k < MeshKinds; ++k) {
        MeshGpu& m = meshes[size_t(k)];
        glGenBuffers(1, &m.instances);
        const bool curved = MeshKind(k) == MeshKind::RoundedCube || MeshKind(k) == MeshKind::Sphere;
        for (size_t d = 0; d < m.shapes.size(); ++d) {
            if (d > 0 && !curved) {
                m.shapes[d] = m.shapes[0];
                continue;
            }
            const MeshData data = buildMesh(MeshKind(k), MeshDetail(d));
            Shape& sh = m.shapes[d];
            glGenVertexArrays(1, &sh.vao);
            glBindVertexArray(sh.vao);
            glGenBuffers(1, &sh.vbo);
            glBindBuffer(GL_ARRAY_BUFFER, sh.vbo);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.vertices.size() * sizeof(MeshVertex)),
                         data.vertices.data(), GL_STATIC_DRAW);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                                  reinterpret_cast<void*>(offsetof(MeshVertex, position)));
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                                  reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
            glGenBuffers(1, &sh.ibo);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, sh.ibo);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(data.indices.size() * sizeof(uint32_t)),
                         data.indices.data(), GL_STATIC_DRAW);
            sh.indexCount = GLsizei(data.indices.size());
            for (GLuint a = 2; a <= 10; ++a) {
                glEnableVertexAttribArray(a);
                glVertexAttribDivisor(a, 1);
            }
            bindInstances(m, 0);
        }
    }

    glGenVertexArrays(1, &quadVao);
    glBindVertexArray(quadVao);
    glGenBuffers(1, &quadVbo);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          reinterpret_cast<void*>(offsetof(QuadVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          reinterpret_cast<void*>(offsetof(QuadVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(QuadVertex),
                          reinterpret_cast<void*>(offsetof(QuadVertex, color)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          reinterpret_cast<void*>(offsetof(QuadVertex, param)));
    glGenBuffers(1, &quadIbo);
    glBindVertexArray(0);

    font = std::move(atlases.font);
    sprites = std::move(atlases.sprites);
    if (!font.loaded()) log::error("text will not show: {}", atlases.fontError);
    const uint8_t blank = 0;
    glyphTexture = font.loaded() ? texture2d(GL_R8, font.atlasWidth(), font.atlasHeight(), GL_RED,
                                             font.atlas().data(), true)
                                 : texture2d(GL_R8, 1, 1, GL_RED, &blank, false);
    spriteTexture =
        texture2d(GL_RGBA8, sprites.width(), sprites.height(), GL_RGBA, sprites.pixels().data(), true);
    // The driver holds its own copies now (a software one in main memory too).
    font.freePixels();
    sprites.freePixels();

    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    setQuality(Quality::High);
    return true;
}

Renderer::Impl::~Impl() {
    for (MeshGpu& m : meshes) {
        for (size_t d = 0; d < m.shapes.size(); ++d) {
            Shape& sh = m.shapes[d];
            if (d > 0 && sh.vao == m.shapes[0].vao) continue;
            glDeleteBuffers(1, &sh.vbo);
            glDeleteBuffers(1, &sh.ibo);
            glDeleteVertexArrays(1, &sh.vao);
        }
        glDeleteBuffers(1, &m.instances);
    }
    glDeleteBuffers(1, &quadVbo);
    glDeleteBuffers(1, &quadIbo);
    glDeleteVertexArrays(1, &quadVao);
    glDeleteVertexArrays(1, &emptyVao);
    const GLuint textures[] = {glyphTexture, spriteTexture, shadowTexture, sceneColor};
    glDeleteTextures(4, textures);
    const GLuint fbos[] = {shadowFbo, msaaFbo, sceneFbo, resolveFbo};
    glDeleteFramebuffers(4, fbos);
    const GLuint rbs[] = {msaaColor, msaaDepth, sceneDepth, resolveColor, resolveDepth};
    glDeleteRenderbuffers(5, rbs);
    if (fxaaProgram) glDeleteProgram(fxaaProgram);
    if (softenProgram) glDeleteProgram(softenProgram);
    if (skyProgram) glDeleteProgram(skyProgram);
    for (const MeshProgram& mp : meshPrograms)
        if (mp.id) glDeleteProgram(mp.id);
    if (depthProgram) glDeleteProgram(depthProgram);
    for (const QuadProgram& qp : quadPrograms)
        if (qp.id) glDeleteProgram(qp.id);
}

void Renderer::Impl::setQuality(Quality q) {
    if (q == Quality::Auto) q = Quality::High;
    quality = q;
    tier = settingsOf(q);
    samples = tier.samples <= maxSamples ? tier.samples : 0;
    if (samples < 2) samples = 0;
    // The shadow map follows with the targets at the next frame, so a tier chosen before the first
    // frame never allocates another tier's map.
    targetsStale = true;
}

void Renderer::Impl::makeShadowMap(int size) {
    glDeleteFramebuffers(1, &shadowFbo);
    glDeleteTextures(1, &shadowTexture);
    shadowFbo = shadowTexture = 0;
    shadowValid = false;
    shadowSize = size;
    glGenTextures(1, &shadowTexture);
    glBindTexture(GL_TEXTURE_2D, shadowTexture);
    // 16 bits are plenty next to the sampling bias (over 90 steps of it) and halve the map, which a
    // software rasteriser keeps in main memory and reads in every lit pixel.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glDeleteFramebuffers(1, &shadowFbo);
        shadowFbo = 0;
        log::info("shadows are off: no depth framebuffer");
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Renderer::Impl::ensureTargets(const glm::ivec2& size) {
    if (size == targetSize && !targetsStale) return;
    targetSize = size;
    targetsStale = false;
    if (tier.shadowSize != shadowSize) makeShadowMap(tier.shadowSize);
    const GLuint fbos[] = {msaaFbo, sceneFbo, resolveFbo};
    glDeleteFramebuffers(3, fbos);
    const GLuint rbs[] = {msaaColor, msaaDepth, sceneDepth, resolveColor, resolveDepth};
    glDeleteRenderbuffers(5, rbs);
    glDeleteTextures(1, &sceneColor);
    msaaFbo = msaaColor = msaaDepth = sceneFbo = sceneColor = sceneDepth = 0;
    resolveFbo = resolveColor = resolveDepth = 0;
    auto renderbuffer = [&](int s, GLenum format) {
        GLuint rb = 0;
        glGenRenderbuffers(1, &rb);
        glBindRenderbuffer(GL_RENDERBUFFER, rb);
        if (s > 0)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, format, size.x, size.y);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, format, size.x, size.y);
        return rb;
    };
    // The resolved frame: what the window shows and screenshots read. It has depth of its own only
    // when the scene is drawn straight into it; after edge smoothing it shares the scene's.
    const bool direct = samples == 0 && !smoothed();
    glGenFramebuffers(1, &resolveFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo);
    resolveColor = renderbuffer(0, GL_RGBA8);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColor);
    if (direct) {
        resolveDepth = renderbuffer(0, GL_DEPTH_COMPONENT24);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, resolveDepth);
    }
    if (samples > 0) {
        glGenFramebuffers(1, &msaaFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo);
        msaaColor = renderbuffer(samples, GL_RGBA8);
        msaaDepth = renderbuffer(samples, GL_DEPTH_COMPONENT24);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaaDepth);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            log::info("multisampling is off: the driver refused a {}-sample target", samples);
            samples = 0;
            tier.smoothing = Smoothing::Fxaa;
            targetsStale = true;
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            ensureTargets(size);
            return;
        }
    } else if (smoothed()) {
        // The scene as a texture, read once by the edge-smoothing pass.
        glGenFramebuffers(1, &sceneFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
        sceneColor = texture2d(GL_RGBA8, size.x, size.y, GL_RGBA, nullptr, false);
        sceneDepth = renderbuffer(0, GL_DEPTH_COMPONENT24);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneColor, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sceneDepth);
        glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sceneDepth);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    hasFrame = false;
}

// True when the map already holds these casters from this light, so the depth pass can be skipped.
bool Renderer::Impl::shadowMapCurrent(const glm::mat4& lightViewProj) {
    castersNow.clear();
    for (const MeshGpu& m : meshes)
        for (const Instance& in : m.casters) castersNow.push_back(in.model);
    const bool same = shadowValid && lightViewProj == shadowedLight && castersNow == shadowedCasters;
    std::swap(castersNow, shadowedCasters);
    shadowedLight = lightViewProj;
    shadowValid = true;
    return same;
}

void Renderer::Impl::bindInstances(MeshGpu& m, size_t first) {
    glBindBuffer(GL_ARRAY_BUFFER, m.instances);
    const auto base = first * sizeof(Instance);
    auto ptr = [&](GLuint loc, GLint n, size_t offset) {
        glVertexAttribPointer(loc, n, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<void*>(base + offset));
    };
    for (GLuint c = 0; c < 4; ++c) ptr(2 + c, 4, offsetof(Instance, model) + c * sizeof(glm::vec4));
    ptr(6, 3, offsetof(Instance, normal0));
    ptr(7, 3, offsetof(Instance, normal1));
    ptr(8, 3, offsetof(Instance, normal2));
    ptr(9, 4, offsetof(Instance, color));
    ptr(10, 4, offsetof(Instance, params));
}

void Renderer::Impl::collect(const glm::vec3& camPos) {
    for (MeshGpu& m : meshes) {
        m.casters.clear();
        m.opaque.clear();
        m.blended.clear();
    }
    for (const MeshRenderer* r : sceneLists().meshes) {
        if (!r->isActiveAndEnabled() || r->gameObject().destroying()) continue;
        const glm::vec4 color = r->drawColor();
        if (color.a <= 0.0f) continue;
        Instance in;
        in.model = r->transform().localToWorld();
        const glm::mat3 n = normalMatrix(in.model);
        in.normal0 = n[0], in.normal1 = n[1], in.normal2 = n[2];
        in.color = color;
        in.params = glm::vec4(r->roughness, r->pattern, r->patternSize, r->edge);
        MeshGpu& m = meshes[size_t(r->mesh)];
        if (color.a < 0.999f)
            m.blended.push_back(in);
        else if (r->castShadow)
            m.casters.push_back(in);
        else
            m.opaque.push_back(in);
    }
    // Nearest first, so the depth test spares the pixels that nearer cubes cover.
    auto nearestFirst = [&](const Instance& a, const Instance& b) {
        const glm::vec3 da = glm::vec3(a.model[3]) - camPos, db = glm::vec3(b.model[3]) - camPos;
        return glm::dot(da, da) < glm::dot(db, db);
    };
    for (MeshGpu& m : meshes) {
        std::sort(m.casters.begin(), m.casters.end(), nearestFirst);
        std::sort(m.opaque.begin(), m.opaque.end(), nearestFirst);
        m.upload.clear();
        m.upload.insert(m.upload.end(), m.casters.begin(), m.casters.end());
        m.upload.insert(m.upload.end(), m.opaque.begin(), m.opaque.end());
        m.upload.insert(m.upload.end(), m.blended.begin(), m.blended.end());
        if (m.upload.empty()) continue;
        glBindBuffer(GL_ARRAY_BUFFER, m.instances);
        const size_t bytes = m.upload.size() * sizeof(Instance);
        // The buffer is made anew only when it must grow (by doubling, so rarely).
        if (bytes > m.instanceCapacity) {
            m.instanceCapacity = std::max(bytes, m.instanceCapacity * 2);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.instanceCapacity), nullptr, GL_DYNAMIC_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), m.upload.data());
        stats.meshInstances += int(m.upload.size());
    }
}

// A light-space box around the shadow casters (planes excluded: they rarely shade anything and would
// stretch the map over the whole floor).
bool Renderer::Impl::shadowBounds(glm::mat4& lightViewProj, const glm::vec3& dir) {
    glm::vec3 lo(1e30f), hi(-1e30f);
    bool any = false;
    for (int k = 0; k < MeshKinds; ++k) {
        if (MeshKind(k) == MeshKind::Plane) continue;
        for (const Instance& in : meshes[size_t(k)].casters) {
            const glm::vec3 c(in.model[3]);
            const float r =
                0.5f * (glm::length(glm::vec3(in.model[0])) + glm::length(glm::vec3(in.model[1])) +
                        glm::length(glm::vec3(in.model[2])));
            lo = glm::min(lo, c - r);
            hi = glm::max(hi, c + r);
            any = true;
        }
    }
    if (!any) return false;
    const glm::vec3 centre = (lo + hi) * 0.5f;
    // Rounded up to whole units so the map does not swim as cubes move.
    const float radius = std::ceil(glm::length(hi - lo) * 0.5f + 0.5f);
    const glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    const glm::vec3 snapped = glm::floor(centre * 2.0f) * 0.5f;
    const glm::mat4 view = glm::lookAt(snapped - dir * (radius * 2.0f), snapped, up);
    lightViewProj = glm::ortho(-radius, radius, -radius, radius, radius * 0.5f, radius * 3.5f) * view;
    return true;
}

void Renderer::Impl::uploadQuads() {
    const size_t total = labels.quadCount() + effects.quadCount() + overlay.quadCount();
    if (total == 0) return;
    glBindVertexArray(quadVao);
    if (total > quadIboQuads) {
        quadIboQuads = std::max(total, std::max<size_t>(quadIboQuads * 2, 1024));
        std::vector<uint32_t> idx(quadIboQuads * 6);
        for (size_t q = 0; q < quadIboQuads; ++q) {
            const uint32_t b = uint32_t(q * 4);
            const uint32_t pattern[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
            std::copy(pattern, pattern + 6, idx.begin() + long(q * 6));
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * sizeof(uint32_t)), idx.data(),
                     GL_STATIC_DRAW);
    }
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
    const size_t bytes = total * 4 * sizeof(QuadVertex);
    if (bytes > quadVboCapacity) {
        quadVboCapacity = std::max(bytes, quadVboCapacity * 2);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quadVboCapacity), nullptr, GL_DYNAMIC_DRAW);
    }
    size_t offset = 0;
    for (const QuadBatch* b : {&labels, &effects, &overlay}) {
        const size_t n = b->vertices().size() * sizeof(QuadVertex);
        if (n) glBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(n), b->vertices().data());
        offset += n;
    }
    glBindVertexArray(0);
    stats.quads = int(total);
}

void Renderer::Impl::drawQuads(QuadPass pass, size_t first, size_t count, const glm::mat4& viewProj) {
    if (count == 0) return;
    const QuadProgram& qp = quadPrograms[pass];
    glUseProgram(qp.id);
    glUniformMatrix4fv(qp.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    glBindVertexArray(quadVao);
    glDrawElements(GL_TRIANGLES, GLsizei(count * 6), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(first * 6 * sizeof(uint32_t)));
    ++stats.drawCalls;
}

// What the passes of one frame share: the camera's and the light's matrices and the lighting terms.
struct Renderer::Impl::View {
    glm::ivec2 drawable{0};
    glm::vec4 sky{0.55f, 0.8f, 0.95f, 1.0f};
    bool hasCamera = false;
    glm::mat4 viewProj{1.0f}, lightViewProj{1.0f};
    glm::vec3 lightDir = glm::normalize(glm::vec3(0.35f, -1.0f, -0.45f));
    glm::vec3 lightColor{1.0f}, ambient{0.45f, 0.45f, 0.5f};
    glm::vec3 camPos{0.0f};
    bool shadows = false;
};

void Renderer::Impl::frame(const glm::ivec2& drawable, const glm::vec2& points) {
    stats = {};
    ensureTargets(drawable);
    if (!programsFailed) {
        std::string error;
        if (!makeTierPrograms(quality, tier.smoothing, error)) {
            programsFailed = true;
            log::error("parts of the frame will not show: {}", error);
        }
    }
    View view;
    view.drawable = drawable;
    buildFrame(view, points);
    if (view.shadows && !shadowMapCurrent(view.lightViewProj)) shadowPass(view);
    clearPass(view);
    size_t at = 0;
    // Edge smoothing runs on the meshes alone: labels and effects have soft edges of their own and come
    // after it, crisp, still depth-tested against the meshes. It copies only the pixels meshes cover into
    // the frame, and the sky is drawn there after it, on the rest: the filter costs nothing where no
    // mesh is. Multisampling takes them all.
    const bool smoothMeshesOnly = smoothed();
    if (smoothMeshesOnly) {
        if (view.hasCamera) {
            opaquePass(view);
            transparentPass(view);
        }
        antialiasPass(view);
        skyPass(view);
    } else {
        if (view.hasCamera) opaquePass(view);
        skyPass(view);
        if (view.hasCamera) transparentPass(view);
    }
    if (view.hasCamera) {
        labelPass(view, at);
        effectsPass(view, at);
    } else {
        at += labels.quadCount() + effects.quadCount();
    }
    if (!smoothMeshesOnly) antialiasPass(view);
    uiPass(view, at);
    if (present) presentPass(view);
    hasFrame = true;
}

// Everything the CPU prepares: the view, this frame's instances and every quad, uploaded once.
void Renderer::Impl::buildFrame(View& view, const glm::vec2& points) {
    const glm::ivec2 drawable = view.drawable;
    const float pixelsPerPoint = points.x > 0.0f ? float(drawable.x) / points.x : 1.0f;
    const Camera* cam = Camera::main();
    if (cam) view.sky = cam->clearColor;

    labels.clear();
    labelGlyphQuads = 0;
    effects.clear();
    overlay.clear();

    if (cam) {
        view.hasCamera = true;
        const float aspect = drawable.y > 0 ? float(drawable.x) / float(drawable.y) : 1.0f;
        const glm::mat4 camView = cam->viewMatrix();
        view.viewProj = cam->projectionMatrix(aspect) * camView;
        if (const Light* light = Light::main()) {
            view.lightDir = light->direction();
            view.lightColor = glm::vec3(light->color) * light->intensity;
            view.ambient = glm::vec3(light->ambient);
        }
        const glm::mat4 camWorld = glm::inverse(camView);
        view.camPos = glm::vec3(camWorld[3]);
        collect(view.camPos);
        view.shadows = shadowFbo && shadowBounds(view.lightViewProj, view.lightDir);
        const ViewInfo info{view.camPos, glm::normalize(glm::vec3(camWorld[0])),
                            glm::normalize(glm::vec3(camWorld[1])), clock().time};
        buildLabels(labels, font, &info);
        labelGlyphQuads = labels.quadCount();
        buildSprites(labels, sprites, &view.camPos);
        buildEffects(effects, info);
    }
    ui.build(overlay, font, sprites, points, pixelsPerPoint);
    uploadQuads();
}

// Depth of the shadow casters from the light.
void Renderer::Impl::shadowPass(const View& view) {
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glViewport(0, 0, shadowSize, shadowSize);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    glDisable(GL_CULL_FACE);
    glUseProgram(depthProgram);
    glUniformMatrix4fv(depthLightViewProj, 1, GL_FALSE, glm::value_ptr(view.lightViewProj));
    // Only outlines cast shadows: the coarsest cut is enough, whatever the tier draws.
    for (int k = 0; k < MeshKinds; ++k) {
        MeshGpu& m = meshes[size_t(k)];
        if (m.casters.empty()) continue;
        const Shape& sh = shapeOf(MeshKind(k), MeshDetail::Coarse);
        glBindVertexArray(sh.vao);
        bindInstances(m, 0);
        glDrawElementsInstanced(GL_TRIANGLES, sh.indexCount, GL_UNSIGNED_INT, nullptr,
                                GLsizei(m.casters.size()));
        ++stats.drawCalls;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
}

void Renderer::Impl::clearPass(const View& view) {
    glBindFramebuffer(GL_FRAMEBUFFER, sceneTarget());
    glViewport(0, 0, view.drawable.x, view.drawable.y);
    glDepthMask(GL_TRUE);
    // Where the sky comes after the edge filter, the filter still reads the cleared pixels beside a mesh's
    // outline: the sky's colour at the horizon, where meshes meet it, keeps those edges true.
    const glm::vec3 clear = smoothed() ? horizonColor(view) : glm::vec3(view.sky);
    glClearColor(clear.r, clear.g, clear.b, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, spriteTexture);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, glyphTexture);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, shadowTexture);
    glActiveTexture(GL_TEXTURE0);
}

glm::vec3 Renderer::Impl::horizonColor(const View& view) {
    return glm::mix(glm::vec3(view.sky), glm::vec3(1.0f), 0.45f);
}

// The sky gradient, a little deeper at the top and paler towards the horizon, on the far plane: with a
// camera only where no mesh is.
void Renderer::Impl::skyPass(const View& view) {
    const glm::vec3 top = glm::vec3(view.sky) * 0.9f;
    const glm::vec3 bottom = horizonColor(view);
    if (view.hasCamera) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glUseProgram(skyProgram);
    glUniform3f(skyTop, top.r, top.g, top.b);
    glUniform3f(skyBottom, bottom.r, bottom.g, bottom.b);
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
    glDepthMask(GL_TRUE);
}

// The mesh program of this tier with the frame's camera, light and shadow terms.
const Renderer::Impl::MeshProgram& Renderer::Impl::useMeshProgram(const View& view, MeshKind kind) {
    const MeshProgram& mu = meshPrograms[meshProgramIndex(quality, kind)];
    glUseProgram(mu.id);
    glUniformMatrix4fv(mu.viewProj, 1, GL_FALSE, glm::value_ptr(view.viewProj));
    glUniformMatrix4fv(mu.lightViewProj, 1, GL_FALSE, glm::value_ptr(view.lightViewProj));
    glUniform3f(mu.lightDir, view.lightDir.x, view.lightDir.y, view.lightDir.z);
    glUniform3f(mu.lightColor, view.lightColor.x, view.lightColor.y, view.lightColor.z);
    glUniform3f(mu.ambient, view.ambient.x, view.ambient.y, view.ambient.z);
    const glm::vec3 skyFill = glm::mix(glm::vec3(1.0f), glm::vec3(view.sky), 0.3f) * 1.12f;
    glUniform3f(mu.sky, skyFill.x, skyFill.y, skyFill.z);
    glUniform3f(mu.ground, 0.82f, 0.8f, 0.78f);
    glUniform3f(mu.camPos, view.camPos.x, view.camPos.y, view.camPos.z);
    glUniform1f(mu.shadowOn, view.shadows ? 1.0f : 0.0f);
    glUniform2f(mu.shadowTexel, 1.0f / float(shadowSize), 1.0f / float(shadowSize));
    return mu;
}

// Opaque meshes, one instanced draw per mesh: closed meshes cull their back faces; the plane is seen
// from both sides.
void Renderer::Impl::opaquePass(const View& view) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    for (MeshKind k : OpaqueOrder) {
        const MeshGpu& m = meshes[size_t(k)];
        if (k == MeshKind::Plane)
            glDisable(GL_CULL_FACE);
        else
            glEnable(GL_CULL_FACE);
        drawMeshes(view, k, 0, m.casters.size() + m.opaque.size());
    }
}

// One instanced draw of instances [first, first + count) of a mesh, with the program of its tier and
// surface.
void Renderer::Impl::drawMeshes(const View& view, MeshKind k, size_t first, size_t count) {
    if (count == 0) return;
    MeshGpu& m = meshes[size_t(k)];
    const MeshProgram& mu = useMeshProgram(view, k);
    if (!mu.id) return;
    const Shape& sh = shapeOf(k, tier.detail);
    glUniform1f(mu.bevel, boxed(k) ? RoundedCubeRadius : 0.0f);
    glBindVertexArray(sh.vao);
    bindInstances(m, first);
    glDrawElementsInstanced(GL_TRIANGLES, sh.indexCount, GL_UNSIGNED_INT, nullptr, GLsizei(count));
    ++stats.drawCalls;
}

// See-through meshes over the opaque ones, without writing depth.
void Renderer::Impl::transparentPass(const View& view) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glEnable(GL_CULL_FACE);
    for (int k = 0; k < MeshKinds; ++k) {
        const MeshGpu& m = meshes[size_t(k)];
        drawMeshes(view, MeshKind(k), m.casters.size() + m.opaque.size(), m.blended.size());
    }
    glDisable(GL_CULL_FACE);
}

// Labels sit on faces: pulled towards the camera in depth so they win against their own face.
void Renderer::Impl::labelPass(const View& view, size_t& at) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.0f, -4.0f);
    drawQuads(Labels, at, labelGlyphQuads, view.viewProj);
    drawQuads(Icons, at + labelGlyphQuads, labels.quadCount() - labelGlyphQuads, view.viewProj);
    glDisable(GL_POLYGON_OFFSET_FILL);
    at += labels.quadCount();
}

// Lines, trails and particles, depth-tested against the meshes.
void Renderer::Impl::effectsPass(const View& view, size_t& at) {
    drawQuads(Effects, at, effects.quadCount(), view.viewProj);
    at += effects.quadCount();
    glDepthMask(GL_TRUE);
}

// Into the resolved frame: multisamples averaged, or the single-sampled scene with its edges smoothed.
void Renderer::Impl::antialiasPass(const View& view) {
    const glm::ivec2 d = view.drawable;
    if (samples > 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo);
        glBlitFramebuffer(0, 0, d.x, d.y, 0, 0, d.x, d.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else if (smoothed()) {
        glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo);
        if (view.hasCamera) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_GREATER);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        glDepthMask(GL_FALSE);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        if (tier.smoothing == Smoothing::Fxaa) {
            glUseProgram(fxaaProgram);
            glUniform2f(fxaaTexel, 1.0f / float(d.x), 1.0f / float(d.y));
        } else {
            glUseProgram(softenProgram);
        }
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, sceneColor);
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats.drawCalls;
        glBindTexture(GL_TEXTURE_2D, spriteTexture);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo);
    glViewport(0, 0, d.x, d.y);
}

// Every canvas on top, in drawable pixels, after the scene's antialiasing so text stays crisp.
void Renderer::Impl::uiPass(const View& view, size_t& at) {
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const glm::mat4 pixels =
        glm::ortho(0.0f, float(view.drawable.x), float(view.drawable.y), 0.0f, -1.0f, 1.0f);
    // A GPU takes the whole UI in one draw. A software rasteriser would run every mode's code for every
    // UI pixel that way, so there each run of one mode gets the program of that mode alone.
    if (!tier.uiByMode) {
        drawQuads(Overlay, at, overlay.quadCount(), pixels);
    } else {
        uiRuns.clear();
        const std::vector<QuadVertex>& v = overlay.vertices();
        for (size_t q = 0; q < overlay.quadCount(); ++q) {
            const auto mode = QuadMode(int(v[q * 4].param.x + 0.5f));
            const QuadPass pass = mode == QuadMode::Glyph                                  ? Glyphs
                                  : mode == QuadMode::OutlinedGlyph                        ? Labels
                                  : mode == QuadMode::Icon                                 ? Icons
                                  : mode == QuadMode::Particle || mode == QuadMode::Ribbon ? Effects
                                                                                           : Panels;
            if (!uiRuns.empty() && uiRuns.back().pass == pass)
                ++uiRuns.back().count;
            else
                uiRuns.push_back({pass, q, 1});
        }
        for (const QuadRun& r : uiRuns) drawQuads(r.pass, at + r.first, r.count, pixels);
    }
    at += overlay.quadCount();
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    glUseProgram(0);
}

// The resolved frame copied to the window, ready to swap.
void Renderer::Impl::presentPass(const View& view) {
    const glm::ivec2 d = view.drawable;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, d.x, d.y, 0, 0, d.x, d.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

Atlases paintAtlases() {
    Atlases a;
    a.font.load(defaultFontPath(), a.fontError);
    a.sprites.build();
    return a;
}

bool Renderer::init(void* (*lookup)(const char*), std::string& error, Quality first, Atlases atlases) {
    if (!gl::load(lookup, error)) return false;
    return impl_->init(first, std::move(atlases), error);
}

void Renderer::renderFrame(const glm::ivec2& drawable, const glm::vec2& points) {
    if (drawable.x <= 0 || drawable.y <= 0) return;
    impl_->frame(drawable, points);
}

bool Renderer::readLastFrame(std::vector<uint8_t>& rgb, int& width, int& height) {
    if (!impl_->hasFrame) return false;
    width = impl_->targetSize.x;
    height = impl_->targetSize.y;
    std::vector<uint8_t> flipped(size_t(width) * size_t(height) * 3);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, impl_->resolveFbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, flipped.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    rgb.resize(flipped.size());
    const size_t stride = size_t(width) * 3;
    for (int y = 0; y < height; ++y)
        std::copy_n(flipped.begin() + long(size_t(height - 1 - y) * stride), stride,
                    rgb.begin() + long(size_t(y) * stride));
    return true;
}

const FrameStats& Renderer::stats() const {
    return impl_->stats;
}

void Renderer::setQuality(Quality q) {
    if (q == impl_->quality || (q == Quality::Auto && impl_->quality == Quality::High)) return;
    impl_->setQuality(q);
}

Quality Renderer::quality() const {
    return impl_->quality;
}

const std::string& Renderer::glRenderer() const {
    return impl_->rendererName;
}

void Renderer::setPresent(bool present) {
    impl_->present = present;
}

void Renderer::finish() {
    glFinish();
}

}  // namespace engine::render
