// Reading the render components from content; field names are the member names.
#include "engine/render/render.hpp"
#include "engine/scene/content.hpp"

namespace engine {

namespace {

// Fills render components from JSON and ties each class to its name in content. Each load() reads
// its fields over the values the component already holds, then checks the ranges that matter and
// reports a bad one through ctx.fail with the field's name. The lookup functions depend on
// ctx.fail not returning, as they have no value to give after it. Particle settings pass through
// readMain() and readMinMaxColor(), which can run twice on the same object, so what they leave
// untouched matters as much as what they set.
MeshKind meshByName(const std::string& name, const LoadContext& ctx) {
    static const std::pair<const char*, MeshKind> table[] = {{"Cube", MeshKind::Cube},
                                                             {"RoundedCube", MeshKind::RoundedCube},
                                                             {"Sphere", MeshKind::Sphere},
                                                             {"Plane", MeshKind::Plane},
                                                             {"Wedge", MeshKind::Wedge}};
    for (auto& [n, k] : table)
        if (name == n) return k;
    ctx.fail("mesh", "unknown mesh '" + name + "' (Cube, RoundedCube, Sphere, Plane or Wedge)");
}

// Inverse of meshByName(): load() passes this name as the default, so each name returned here must
// also stand in that table. A new MeshKind needs an entry in both places.
const char* meshName(MeshKind k) {
    switch (k) {
        case MeshKind::Cube:
            return "Cube";
        case MeshKind::RoundedCube:
            return "RoundedCube";
        case MeshKind::Sphere:
            return "Sphere";
        case MeshKind::Plane:
            return "Plane";
        case MeshKind::Wedge:
            return "Wedge";
    }
    // Reached only by a value outside the enum; it still gives a name that meshByName() accepts.
    return "Cube";
}

MinMaxColor::Mode colorModeByName(const std::string& name, const LoadContext& ctx) {
    using M = MinMaxColor::Mode;
    static const std::pair<const char*, M> table[] = {{"Color", M::Color},
                                                      {"TwoColors", M::TwoColors},
                                                      {"Gradient", M::Gradient},
                                                      {"TwoGradients", M::TwoGradients},
                                                      {"RandomColor", M::RandomColor}};
    for (auto& [n, m] : table)
        if (name == n) return m;
    ctx.fail("startColor.mode", "unknown colour mode '" + name + "'");
}

void readMinMaxColor(const Json& j, const char* key, MinMaxColor& c, const LoadContext& ctx) {
    // A missing or null key keeps the colour and mode from before, including those set by an
    // earlier readMain() pass.
    if (!j.contains(key) || j[key].is_null()) return;
    const Json& v = j[key];
    if (v.is_object()) {
        // Without a "mode" key the present mode stays, even when the colours below change.
        if (v.contains("mode")) c.mode = colorModeByName(ctx.getString(v, "mode", "Color"), ctx);
        ctx.readColor(v, "colorMin", c.colorMin);
        ctx.readColor(v, "colorMax", c.colorMax);
        // Read last, so "color" overrides both ends: with colorMin red and color blue, colorMin
        // and colorMax both end up blue. The mode is not touched.
        if (v.contains("color")) c.colorMin = c.colorMax = ctx.getColor(v, "color", c.colorMin);
    } else {
        // A bare colour also resets the mode, otherwise a mode set earlier would outlive the
        // switch to a single colour.
        c.mode = MinMaxColor::Mode::Color;
        c.colorMin = c.colorMax = parseColor(v, ctx.file(), key);
    }
}

void readMain(const Json& j, ParticleSystem::Main& m, const LoadContext& ctx) {
    readMinMaxColor(j, "startColor", m.startColor, ctx);
    ctx.read(j, "startLifetime", m.startLifetime);
    ctx.read(j, "startSpeedMin", m.startSpeedMin);
    ctx.read(j, "startSpeedMax", m.startSpeedMax);
    ctx.read(j, "startSizeMin", m.startSizeMin);
    ctx.read(j, "startSizeMax", m.startSizeMax);
    ctx.read(j, "gravity", m.gravity);
}

}  // namespace

void MeshRenderer::load(const Json& j, LoadContext& ctx) {
    // The current mesh serves as the default, so content without "mesh" keeps it.
    mesh = meshByName(ctx.getString(j, "mesh", meshName(mesh)), ctx);
    ctx.readColor(j, "color", color);
    ctx.read(j, "roughness", roughness);
    ctx.read(j, "castShadow", castShadow);
    ctx.read(j, "pattern", pattern);
    ctx.read(j, "patternSize", patternSize);
    ctx.read(j, "edge", edge);
    // The range tests are written as a negated "in range" because comparisons with NaN are false:
    // NaN fails here, while "pattern < 0 || pattern > 1" would let it through. Both 0 and 1 are
    // accepted.
    if (!(pattern >= 0.0f && pattern <= 1.0f)) ctx.fail("pattern", "expected a share from 0 to 1");
    if (!(patternSize > 0.0f)) ctx.fail("patternSize", "expected a size above 0");
    if (!(edge >= 0.0f && edge <= 1.0f)) ctx.fail("edge", "expected a share from 0 to 1");
}

void TextLabel::load(const Json& j, LoadContext& ctx) {
    ctx.read(j, "text", text);
    ctx.readColor(j, "color", color);
    ctx.read(j, "size", size);
    ctx.read(j, "maxWidth", maxWidth);
    ctx.read(j, "minSqueeze", minSqueeze);
    // 1 is allowed and 0 is not; NaN fails too.
    if (!(minSqueeze > 0.0f && minSqueeze <= 1.0f))
        ctx.fail("minSqueeze", "expected a share above 0 and at most 1");
    ctx.read(j, "upright", upright);
    const std::string a = ctx.getString(j, "align", "");
    // The match is exact and case-sensitive, so "center" is an error.
    if (a == "Center")
        align = TextAlign::Center;
    else if (a == "Left")
        align = TextAlign::Left;
    else if (a == "Right")
        align = TextAlign::Right;
    else if (!a.empty())
        ctx.fail("align", "expected Center, Left or Right");
    ctx.read(j, "outline", outline);
    ctx.readColor(j, "outlineColor", outlineColor);
}

void SpriteRenderer::load(const Json& j, LoadContext& ctx) {
    ctx.read(j, "sprite", sprite);
    ctx.readColor(j, "color", color);
    ctx.read(j, "size", size);
}

void LineRenderer::load(const Json& j, LoadContext& ctx) {
    if (j.contains("points")) {
        if (!j["points"].is_array()) ctx.fail("points", "expected a list of [x, y, z]");
        // The list replaces the points held before instead of adding to them, so an empty list
        // leaves a line without points.
        points.clear();
        for (auto& p : j["points"]) {
            // The size is tested before the elements, so p[0] to p[2] exist when their types are
            // checked, and the conversions below see only numbers.
            if (!p.is_array() || p.size() != 3 || !p[0].is_number() || !p[1].is_number() || !p[2].is_number())
                ctx.fail("points", "each point must be [x, y, z]");
            points.emplace_back(p[0].get<float>(), p[1].get<float>(), p[2].get<float>());
        }
    }
    ctx.readColor(j, "startColor", startColor);
    ctx.readColor(j, "endColor", endColor);
    ctx.read(j, "width", width);
}

void TrailRenderer::load(const Json& j, LoadContext& ctx) {
    ctx.readColor(j, "startColor", startColor);
    ctx.readColor(j, "endColor", endColor);
    ctx.read(j, "time", time);
    ctx.read(j, "width", width);
    ctx.read(j, "autodestruct", autodestruct);
}

void ParticleSystem::load(const Json& j, LoadContext& ctx) {
    // Settings may stand directly on the component or inside "main". The nested object is read
    // second and wins: gravity 1 outside and 2 inside gives 2, while a key found only outside
    // keeps its value.
    readMain(j, main, ctx);
    if (j.contains("main")) {
        // A null "main" is an error as well, unlike a null startColor.
        if (!j["main"].is_object()) ctx.fail("main", "expected an object");
        readMain(j["main"], main, ctx);
    }
    ctx.read(j, "burstCount", burstCount);
    // Both ends are valid; a burst of 0 emits nothing at once.
    if (burstCount < 0 || burstCount > MaxParticles)
        ctx.fail("burstCount", "must be between 0 and " + std::to_string(MaxParticles));
    ctx.read(j, "playOnStart", playOnStart);
}

void Camera::load(const Json& j, LoadContext& ctx) {
    ctx.read(j, "fieldOfView", fieldOfView);
    ctx.read(j, "minAspect", minAspect);
    ctx.read(j, "nearPlane", nearPlane);
    ctx.read(j, "farPlane", farPlane);
    ctx.readColor(j, "clearColor", clearColor);
    // Tested after both planes are read, since either may come from content alone and must fit the
    // other's present value. Equal planes fail, as does NaN in either one; the error names
    // nearPlane even when farPlane is the odd one.
    if (!(nearPlane > 0.0f) || !(farPlane > nearPlane))
        ctx.fail("nearPlane", "needs 0 < nearPlane < farPlane");
}

void Light::load(const Json& j, LoadContext& ctx) {
    ctx.readColor(j, "color", color);
    ctx.read(j, "intensity", intensity);
    ctx.readColor(j, "ambient", ambient);
}

void ImpulseSource::load(const Json& j, LoadContext& ctx) {
    ctx.read(j, "strength", strength);
    ctx.read(j, "duration", duration);
    ctx.read(j, "frequency", frequency);
}

void Animator::load(const Json& j, LoadContext& ctx) {
    ctx.read(j, "trigger", trigger);
    ctx.read(j, "duration", duration);
    ctx.read(j, "from", from);
}

// The strings are what content uses to name a component type, so changing one here breaks content
// that still has the old name.
void registerRenderComponents() {
    ComponentTypes::add<MeshRenderer>("MeshRenderer");
    ComponentTypes::add<TextLabel>("TextLabel");
    ComponentTypes::add<SpriteRenderer>("SpriteRenderer");
    ComponentTypes::add<LineRenderer>("LineRenderer");
    ComponentTypes::add<TrailRenderer>("TrailRenderer");
    ComponentTypes::add<ParticleSystem>("ParticleSystem");
    ComponentTypes::add<Camera>("Camera");
    ComponentTypes::add<Light>("Light");
    ComponentTypes::add<ImpulseSource>("ImpulseSource");
    ComponentTypes::add<CameraShakeListener>("CameraShakeListener");
    ComponentTypes::add<Animator>("Animator");
}

}  // namespace engine
