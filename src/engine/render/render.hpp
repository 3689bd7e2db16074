// What scene objects show: meshes with colour property blocks, 3D text, lines, trails, particles, the
// camera, the light, camera shake and the appearing animation. These are data the renderer draws; in
// headless runs they hold their state and behave the same, just without pixels.
#pragma once
#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "engine/scene/component.hpp"
#include "engine/scene/handle.hpp"

namespace engine {

// Material property block: per-renderer values; "_Color" is the one the game uses.
struct PropertyBlock {
    glm::vec4 color{1.0f};
    void setColor(const char* name, const glm::vec4& c);  // only "_Color" is known
    glm::vec4 getColor(const char* name) const;
};

enum class MeshKind { Cube, RoundedCube, Sphere, Plane, Wedge };

class MeshRenderer : public Component {
public:
    MeshKind mesh = MeshKind::Cube;
    glm::vec4 color{1.0f};   // the material's colour
    float roughness = 0.5f;  // 0 glossy .. 1 matte
    bool castShadow = true;
    // A checker on its upward faces, in world space: how much darker the dark tiles are (0 = none)
    // and the tile size in world units.
    float pattern = 0.0f;
    float patternSize = 1.0f;
    // How much darker a band along the edges of its box faces is (0 = none): walls read as solid.
    float edge = 0.0f;
    void setPropertyBlock(const PropertyBlock& block, int materialIndex = 0);
    // The colour drawn: the property block's when one is set, else the material's.
    glm::vec4 drawColor() const { return hasBlock_ ? block_.color : color; }
    void awake() override;
    void onDestroy() override;
    void load(const nlohmann::json& j, LoadContext& ctx) override;

private:
    PropertyBlock block_{};
    bool hasBlock_ = false;
};

enum class TextAlign { Center, Left, Right };

// Text on the object's local XY plane, running along local +x, readable from the local +z side (so a
// label with a camera's rotation faces that camera). Height of a line in world units is `size`.
class TextLabel : public Component {
public:
    std::string text;
    glm::vec4 color{1.0f};
    float size = 0.5f;
    // Text wider than this (world units) is scaled down to fit; 0 = no limit.
    float maxWidth = 0.0f;
    // Text too wide for maxWidth is first narrowed, down to this share of its width, keeping its
    // height; only then does it shrink as a whole. 1 = never narrowed.
    float minSqueeze = 1.0f;
    // Turned in its plane by quarter turns to stand as upright as it can for the camera (on a cube
    // that tumbles, its numbers stay readable).
    bool upright = false;
    TextAlign align = TextAlign::Center;
    bool outline = false;
    glm::vec4 outlineColor{0.0f, 0.0f, 0.0f, 0.6f};
    void awake() override;
    void onDestroy() override;
    void load(const nlohmann::json& j, LoadContext& ctx) override;
};

// A picture of the sprite atlas in the scene: a square of `size` world units in the object's local x-y
// plane, facing its +z like a label.
class SpriteRenderer : public Component {
public:
    std::string sprite;
    glm::vec4 color{1.0f};
    float size = 1.0f;
    void awake() override;
    void onDestroy() override;
    void load(const nlohmann::json& j, LoadContext& ctx) override;
};

class LineRenderer : public Component {
public:
    // Points in the object's local space.
    std::vector<glm::vec3> points{glm::vec3(0.0f), glm::vec3(0, 1, 0)};
    glm::vec4 startColor{1.0f};
    glm::vec4 endColor{1.0f};
    float width = 0.1f;
    void setPosition(int index, const glm::vec3& p) { points.at(size_t(index)) = p; }
    glm::vec3 getPosition(int index) const { return points.at(size_t(index)); }
    void awake() override;
    void onDestroy() override;
    void load(const nlohmann::json& j, LoadContext& ctx) override;
};

// Leaves a fading ribbon behind its object while active. With autodestruct, the object destroys itself
// once it has stopped moving and the ribbon has faded.
class TrailRenderer : public Component {
public:
    glm::vec4 startColor{1.0f};
    glm::vec4 endColor{1.0f, 1.0f, 1.0f, 0.0f};
    float time = 0.4f;  // seconds a point lives
    float width = 0.5f;
    bool autodestruct = false;
    void clear();
    // Whether a late update at `now` finds every point aged out: the frame an autodestructing trail ends.
    bool agedOut(double now) const;
    void awake() override;
    void onDestroy() override;
    void lateUpdate() override;
    void load(const nlohmann::json& j, LoadContext& ctx) override;

    static constexpr int MaxPoints = 64;
    struct Point {
        glm::vec3 position;
        float born;
    };
    const std::array<Point, MaxPoints>& history() const { return points_; }
    int pointCount() const { return count_; }
    int firstPoint() const { return first_; }

private:
    std::array<Point, MaxPoints> points_{};
    int first_ = 0, count_ = 0;
    double lastMove_ = 0.0;
    glm::vec3 lastPosition_{0.0f};
    bool emitted_ = false;  // has recorded a point since it was last cleared
};

struct MinMaxColor {
    enum class Mode { Color, TwoColors, Gradient, TwoGradients, RandomColor };
    Mode mode = Mode::Color;
    glm::vec4 colorMin{1.0f};  // the colour in Color mode
    glm::vec4 colorMax{1.0f};
};

// Bursts of simple billboard particles.
class ParticleSystem : public Component {
public:
    struct Main {
        MinMaxColor startColor;
        float startLifetime = 0.8f;
        float startSpeedMin = 2.0f, startSpeedMax = 5.0f;
        float startSizeMin = 0.1f, startSizeMax = 0.25f;
        float gravity = 1.0f;  // multiplier of world gravity
    } main;
    int burstCount = 20;
    bool playOnStart = true;

    void play();
    // Removes every live particle.
    void clear() { count_ = 0; }
    // As if just made: no particles, and the next burst takes a fresh seed like a new system would.
    void reset() {
        count_ = 0;
        rng_ = 0;
    }
    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;
    void load(const nlohmann::json& j, LoadContext& ctx) override;

    static constexpr int MaxParticles = 128;
    struct Particle {
        glm::vec3 position, velocity;
        glm::vec4 color;
        float size, age, lifetime;
    };
    const std::array<Particle, MaxParticles>& particles() const { return particles_; }
    int particleCount() const { return count_; }

private:
    float random01();

    std::array<Particle, MaxParticles> particles_{};
    int count_ = 0;
    uint32_t rng_ = 0;  // own generator, so effects never shift the game's random sequence
};

struct Ray {
    glm::vec3 origin;
    glm::vec3 direction;  // unit length
};

// Looks along its local -z with local +y up (so a label copying its rotation faces it).
class Camera : public Component {
public:
    float fieldOfView = 60.0f;  // vertical, degrees
    // In windows narrower than this width / height, the vertical field of view widens so the view
    // keeps the width it has at this aspect (0 = never).
    float minAspect = 0.0f;
    float nearPlane = 0.1f;
    float farPlane = 200.0f;
    glm::vec4 clearColor{0.55f, 0.8f, 0.95f, 1.0f};
    // Screen position in window points (origin top left, y down) to a world ray.
    Ray screenPointToRay(const glm::vec2& screenPoint) const;
    // World point to window points; z is the distance along the view direction.
    glm::vec3 worldToScreenPoint(const glm::vec3& world) const;
    glm::mat4 viewMatrix() const;
    glm::mat4 projectionMatrix(float aspect) const;

    // The first active camera (the scene's main camera).
    static Camera* main();
    void awake() override;
    void onDestroy() override;
    void load(const nlohmann::json& j, LoadContext& ctx) override;
};

class Light : public Component {
public:
    glm::vec4 color{1.0f};
    float intensity = 1.0f;
    glm::vec4 ambient{0.45f, 0.45f, 0.5f, 1.0f};
    // Shines along the object's forward axis.
    glm::vec3 direction() const;
    // The first active light, or null.
    static Light* main();
    void awake() override;
    void onDestroy() override;
    void load(const nlohmann::json& j, LoadContext& ctx) override;
};

// A camera-shake source: each impulse shakes every CameraShakeListener for `duration` seconds.
class ImpulseSource : public Component {
public:
    float strength = 0.15f;
    float duration = 0.25f;
    float frequency = 25.0f;
    void generateImpulse();
    void load(const nlohmann::json& j, LoadContext& ctx) override;
};

// On the camera: offsets its object in late update by the sum of running impulses, around its rest pose.
class CameraShakeListener : public Component {
public:
    void awake() override;
    void onDestroy() override;
    void start() override;
    void lateUpdate() override;
    void addImpulse(float strength, float duration, float frequency);
    int activeImpulses() const;

private:
    struct Shake {
        float strength, duration, frequency, age;
        glm::vec3 axis;
    };
    std::array<Shake, 8> shakes_{};
    int count_ = 0;
    // The offset applied last frame; taking it off again recovers the rest position, so whatever moves
    // the object meanwhile is kept.
    glm::vec3 applied_{0.0f};
    uint32_t seed_ = 0x9e3779b9u;
};

// The appearing animation of a launch cube: on trigger, grows its object's local scale from `from` to 1
// over `duration` with a slight overshoot.
class Animator : public Component {
public:
    std::string trigger = "Appear";
    float duration = 0.3f;
    float from = 0.05f;
    void setTrigger(const std::string& name);
    bool playing() const { return playing_; }
    // The eased scale at a fraction of the animation (0 .. 1).
    float scaleAt(float fraction) const;
    void update() override;
    void load(const nlohmann::json& j, LoadContext& ctx) override;

private:
    bool playing_ = false;
    float t_ = 0.0f;
};

// Registers the content names of the components above ("MeshRenderer", "TextLabel", ...).
void registerRenderComponents();

}  // namespace engine
