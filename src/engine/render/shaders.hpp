// GLSL 3.30 sources of the renderer's programs.
#pragma once

namespace engine::render::shaders {

// Instanced meshes: per-instance model matrix, normal matrix, colour and (roughness, -, -, -).
inline constexpr const char* MeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
layout(location = 6) in vec3 iNormal0;
layout(location = 7) in vec3 iNormal1;
layout(location = 8) in vec3 iNormal2;
layout(location = 9) in vec4 iColor;
layout(location = 10) in vec4 iParams;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
out vec3 vWorld;
out vec3 vNormal;
flat out vec4 vColor;
flat out vec4 vParams;
out vec4 vShadow;
out vec3 vLocal;
flat out vec3 vScale;
flat out mat3 vNormalMatrix;
void main() {
    vec4 world = mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPos, 1.0);
    vWorld = world.xyz;
    vLocal = aPos;
    vScale = vec3(length(iModel0.xyz), length(iModel1.xyz), length(iModel2.xyz));
    vNormalMatrix = mat3(iNormal0, iNormal1, iNormal2);
    vNormal = vNormalMatrix * aNormal;
    vColor = iColor;
    vParams = iParams;
    vShadow = uLightViewProj * world;
    gl_Position = uViewProj * world;
}
)";

// Wrapped lambert from the key light, a sky/ground hemisphere fill, a gentle highlight and a faint
// rim, with soft shadow-map shadows. Colours stay close to their authored values. Params: roughness, the
// strength of a world-space checker on upward faces, its tile size, and the darkening of box edges.
// Compiled per tier and surface with SHADOW_TAPS, BEVEL_NORMALS and SURFACE_MARKS defined before this
// text: a software rasteriser runs both sides of every branch, so a choice made by a uniform would cost
// all its options. SURFACE_MARKS (checker and edge lines) is only for the field's boxes and ramps.
// With BEVEL_NORMALS a plain box can stand in for the rounded cube: its normals bend towards the edges
// as the rounded surface's do (uBevel is the rounding radius in the unit box, 0 for meshes drawn as
// they are), so edges catch the light the same way for a tenth of the triangles.
inline constexpr const char* MeshFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
flat in vec4 vColor;
flat in vec4 vParams;
in vec4 vShadow;
in vec3 vLocal;
flat in vec3 vScale;
flat in mat3 vNormalMatrix;
uniform float uBevel;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uSky;
uniform vec3 uGround;
uniform vec3 uCamPos;
uniform sampler2DShadow uShadowMap;
uniform float uShadowOn;
uniform vec2 uShadowTexel;
out vec4 fragColor;

// Each tap is a bilinear 2x2 comparison. One tap is the cheapest edge; two, a texel and a half apart on
// a diagonal, soften it for half the price of four a texel apart; nine spread wider for the large map,
// so the penumbra stays soft at every map size.
float shadowAt(vec3 n, vec3 l) {
    vec3 p = vShadow.xyz / vShadow.w * 0.5 + 0.5;
    if (p.z >= 1.0 || p.x <= 0.0 || p.y <= 0.0 || p.x >= 1.0 || p.y >= 1.0) return 1.0;
    float bias = 0.0015 + 0.003 * (1.0 - clamp(dot(n, l), 0.0, 1.0));
    float z = p.z - bias;
#if SHADOW_TAPS == 1
    return texture(uShadowMap, vec3(p.xy, z));
#elif SHADOW_TAPS == 2
    vec2 o = uShadowTexel * 0.75;
    return 0.5 * (texture(uShadowMap, vec3(p.xy - o, z)) + texture(uShadowMap, vec3(p.xy + o, z)));
#elif SHADOW_TAPS == 4
    vec2 o = uShadowTexel * 0.75;
    return 0.25 * (texture(uShadowMap, vec3(p.xy + vec2(-o.x, -o.y), z)) +
                   texture(uShadowMap, vec3(p.xy + vec2(o.x, -o.y), z)) +
                   texture(uShadowMap, vec3(p.xy + vec2(-o.x, o.y), z)) +
                   texture(uShadowMap, vec3(p.xy + vec2(o.x, o.y), z)));
#else
    float sum = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            sum += texture(uShadowMap, vec3(p.xy + vec2(x, y) * uShadowTexel * 1.5, z));
    return sum / 9.0;
#endif
}

// A checker box-filtered over the pixel's footprint, so it fades to grey in the distance instead of
// shimmering (no multisampling needed).
float checker(vec2 p) {
    vec2 w = fwidth(p) + 0.001;
    vec2 i = 2.0 * (abs(fract((p - 0.5 * w) * 0.5) - 0.5) - abs(fract((p + 0.5 * w) * 0.5) - 0.5)) / w;
    return 0.5 - 0.5 * i.x * i.y;
}

// World distance to the nearest edge of the box face this fragment lies on.
float edgeDistance() {
    vec3 d = (0.5 - abs(vLocal)) * vScale;
    vec3 a = abs(vLocal);
    if (a.x >= a.y && a.x >= a.z) return min(d.y, d.z);
    if (a.y >= a.z) return min(d.x, d.z);
    return min(d.x, d.y);
}

void main() {
    vec3 n = normalize(vNormal);
#if BEVEL_NORMALS
    vec3 inner = vec3(0.5 - uBevel);
    vec3 bent = vNormalMatrix * (vLocal - clamp(vLocal, -inner, inner));
    if (uBevel > 0.0) n = normalize(bent);
#endif
    if (!gl_FrontFacing) n = -n;
    vec3 l = -uLightDir;
    float ndl = dot(n, l);
    float diffuse = clamp(ndl * 0.75 + 0.25, 0.0, 1.0);
    float shadow = uShadowOn > 0.5 ? shadowAt(n, l) : 1.0;
    shadow = mix(1.0, shadow, smoothstep(-0.05, 0.2, ndl));
    vec3 hemi = mix(uGround, uSky, n.y * 0.5 + 0.5);
    vec3 base = vColor.rgb;
#if SURFACE_MARKS
    if (vParams.y > 0.0 && n.y > 0.5) base *= 1.0 - vParams.y * checker(vWorld.xz / max(vParams.z, 0.01));
    if (vParams.w > 0.0) base *= 1.0 - vParams.w * (1.0 - smoothstep(0.02, 0.09, edgeDistance()));
#endif
    // Lifted and softly compressed above 0.9, so bright ambients and strong lights never wash the
    // colours out, and faces turned away keep most of their colour; shadows darken after that, so they
    // stay visible however bright the scene is.
    vec3 raw = 0.25 + 0.75 * (uAmbient * hemi + uLightColor * diffuse * 0.75);
    vec3 over = max(raw - 0.9, 0.0);
    vec3 light = min(raw, vec3(0.9)) + 0.25 * over / (over + 0.25);
    vec3 color = base * light * mix(0.74, 1.0, shadow);
    float rough = clamp(vParams.x, 0.0, 1.0);
    vec3 v = normalize(uCamPos - vWorld);
    vec3 h = normalize(l + v);
    // pow(x, e) as (1 - e (1 - x) / 4)^4, which follows it closely near the peak: pow costs a log and an
    // exp per pixel on a software rasteriser, this two multiplies.
    float spread = max(1.0 - mix(90.0, 12.0, rough) * 0.25 * (1.0 - max(dot(n, h), 0.0)), 0.0);
    spread *= spread;
    float specular = spread * spread * (1.0 - rough) * 0.3 * shadow;
    color += uLightColor * specular * step(0.0, ndl);
    float facing = 1.0 - max(dot(n, v), 0.0);
    float rim = facing * facing * facing;
    color += uSky * rim * 0.08;
    fragColor = vec4(color, vColor.a);
}
)";

inline constexpr const char* DepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPos, 1.0); }
)";

inline constexpr const char* DepthFragment = R"(#version 330 core
void main() {}
)";

// Quads of every kind; output is premultiplied.
inline constexpr const char* QuadVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aParam;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
flat out vec4 vParam;
flat out vec4 vOutline;
void main() {
    vUv = aUv;
    vColor = aColor;
    vParam = aParam;
    vOutline = vec4(0.0);
    // An outlined glyph becomes a glyph with its outline's colour and dilation beside it (param.w).
    if (int(aParam.x + 0.5) == 6) {
        float rgb = aParam.z;
        vOutline = vec4(mod(rgb, 256.0), mod(floor(rgb / 256.0), 256.0), floor(rgb / 65536.0), 255.0 * aParam.w) / 255.0;
        vParam = vec4(1.0, 0.0, 0.0, aParam.y);
    }
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// The quad shader is compiled per pass with the modes that pass draws (HAS_ICON, HAS_GLYPH, HAS_OUTLINE,
// HAS_PARTICLE, HAS_RIBBON, HAS_ROUNDED defined to 0 or 1 before this text): a software rasteriser runs
// every branch for every pixel, so a mode a pass never draws would still cost each of its pixels.
// HAS_OUTLINE draws a glyph's outline under its fill from the same distance sample (without it, an
// outlined glyph shows its fill alone).
inline constexpr const char* QuadFragment = R"(
in vec2 vUv;
in vec4 vColor;
flat in vec4 vParam;
flat in vec4 vOutline;
uniform sampler2D uSprites;
uniform sampler2D uGlyphs;
out vec4 fragColor;
void main() {
    int mode = int(vParam.x + 0.5);
    vec4 c = vColor;
#if HAS_ICON
    if (mode == 0) {
        vec4 t = texture(uSprites, vUv);
        fragColor = t * vec4(c.rgb * c.a, c.a);
        return;
    }
#endif
#if HAS_GLYPH
    if (mode == 1) {
        float d = texture(uGlyphs, vUv).r;
        float w = max(fwidth(d) * 0.75, 1.0 / 255.0) + vParam.z;
        float edge = 0.5 - vParam.y;
        c.a *= smoothstep(edge - w, edge + w, d);
#if HAS_OUTLINE
        // The fill over its outline, premultiplied, as two quads blended one over the other would be.
        float o = vOutline.a * smoothstep(edge - vParam.w - w, edge - vParam.w + w, d);
        fragColor = vec4(c.rgb * c.a + vOutline.rgb * (o * (1.0 - c.a)), c.a + o * (1.0 - c.a));
        if (fragColor.a <= 0.0) discard;
        return;
#endif
    }
#endif
#if HAS_PARTICLE
    if (mode == 2) {
        float r = length(vUv);
        c.a *= 1.0 - smoothstep(0.35, 1.0, r);
    }
#endif
#if HAS_RIBBON
    if (mode == 3) {
        float across = abs(vUv.y);
        c.a *= 1.0 - smoothstep(1.0 - max(fwidth(vUv.y) * 1.5, 0.05), 1.0, across);
    }
#endif
#if HAS_ROUNDED
    if (mode == 4) {
        vec2 halfSize = vParam.yz;
        float r = vParam.w;
        vec2 q = abs(vUv) - halfSize + r;
        float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
        c.a *= clamp(0.5 - d, 0.0, 1.0);
        // A faint top-to-bottom sheen makes flat panels look less flat.
        c.rgb *= 1.0 + 0.06 * clamp(-vUv.y / max(halfSize.y, 1.0), -1.0, 1.0);
    }
#endif
    if (c.a <= 0.0) discard;
    fragColor = vec4(c.rgb * c.a, c.a);
}
)";

// The sky: a vertical gradient on the far plane, drawn after the opaque meshes so that only pixels
// they left uncovered pay for it.
inline constexpr const char* SkyVertex = R"(#version 330 core
out float vHeight;
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1)) - 1.0;
    vHeight = p.y * 0.5 + 0.5;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

inline constexpr const char* SkyFragment = R"(#version 330 core
in float vHeight;
uniform vec3 uTop;
uniform vec3 uBottom;
out vec4 fragColor;
void main() { fragColor = vec4(mix(uBottom, uTop, vHeight), 1.0); }
)";

// Edge softening for the cheapest tier: five unfiltered reads. Where the luma steps, the pixel moves up to
// half way towards the neighbour across the step that differs most, so a hard stair becomes a two-pixel
// ramp; flat areas and gentle gradients stay as they are.
inline constexpr const char* EdgeSoftenFragment = R"(#version 330 core
uniform sampler2D uScene;
out vec4 fragColor;
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    ivec2 last = textureSize(uScene, 0) - 1;
    vec3 c = texelFetch(uScene, p, 0).rgb;
    vec3 n = texelFetch(uScene, min(p + ivec2(0, 1), last), 0).rgb;
    vec3 s = texelFetch(uScene, max(p - ivec2(0, 1), ivec2(0)), 0).rgb;
    vec3 e = texelFetch(uScene, min(p + ivec2(1, 0), last), 0).rgb;
    vec3 w = texelFetch(uScene, max(p - ivec2(1, 0), ivec2(0)), 0).rgb;
    float lc = luma(c), ln = luma(n), ls = luma(s), le = luma(e), lw = luma(w);
    float range = max(max(max(ln, ls), max(le, lw)), lc) - min(min(min(ln, ls), min(le, lw)), lc);
    float gx = abs(le - lc) + abs(lw - lc), gy = abs(ln - lc) + abs(ls - lc);
    vec3 across = gx > gy ? (abs(le - lc) > abs(lw - lc) ? e : w) : (abs(ln - lc) > abs(ls - lc) ? n : s);
    // Diagonal steps differ on both axes: they get a share of the other axis too.
    vec3 other = gx > gy ? (abs(ln - lc) > abs(ls - lc) ? n : s) : (abs(le - lc) > abs(lw - lc) ? e : w);
    float balance = min(gx, gy) / max(max(gx, gy), 1e-4);
    vec3 target = mix(across, 0.5 * (across + other), balance);
    fragColor = vec4(mix(c, target, smoothstep(0.03, 0.15, range) * 0.45), 1.0);
}
)";

// One triangle over the whole target on the far plane (so a depth test can keep it to pixels a mesh
// covers); uv in [0, 1].
inline constexpr const char* FullscreenVertex = R"(#version 330 core
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1)) - 1.0;
    vUv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Edge smoothing in one pass over the single-sampled scene: where the luma around a pixel varies, blend
// along the edge's direction, estimated from four bilinear corner taps. Flat areas take one tap.
inline constexpr const char* FxaaFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uScene;
uniform vec2 uTexel;
out vec4 fragColor;
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
void main() {
    vec3 m = texture(uScene, vUv).rgb;
    float lm = luma(m);
    float nw = luma(texture(uScene, vUv + vec2(-0.5, -0.5) * uTexel).rgb);
    float ne = luma(texture(uScene, vUv + vec2(0.5, -0.5) * uTexel).rgb);
    float sw = luma(texture(uScene, vUv + vec2(-0.5, 0.5) * uTexel).rgb);
    float se = luma(texture(uScene, vUv + vec2(0.5, 0.5) * uTexel).rgb);
    float lo = min(lm, min(min(nw, ne), min(sw, se)));
    float hi = max(lm, max(max(nw, ne), max(sw, se)));
    if (hi - lo < max(0.04, hi * 0.15)) {
        fragColor = vec4(m, 1.0);
        return;
    }
    vec2 dir = vec2(-((nw + ne) - (sw + se)), (nw + sw) - (ne + se));
    float reduce = max((nw + ne + sw + se) * 0.03125, 1.0 / 128.0);
    dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + reduce), -6.0, 6.0) * uTexel;
    vec3 inner = 0.5 * (texture(uScene, vUv - dir / 6.0).rgb + texture(uScene, vUv + dir / 6.0).rgb);
    vec3 outer = 0.5 * inner + 0.25 * (texture(uScene, vUv - dir * 0.5).rgb + texture(uScene, vUv + dir * 0.5).rgb);
    float lOuter = luma(outer);
    fragColor = vec4(lOuter < lo || lOuter > hi ? inner : outer, 1.0);
}
)";

}  // namespace engine::render::shaders
