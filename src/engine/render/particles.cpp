// Particle bursts: emission, simple ballistic motion and ageing in a fixed array.
#include "engine/core/context.hpp"
#include "engine/render/render.hpp"
#include "engine/scene/game_object.hpp"
#include "engine/time/clock.hpp"

namespace engine {

namespace {
// Each system keeps its live particles packed at the front of a fixed array, with count_ marking
// the end. A burst appends there, and the per-frame update ages, moves and removes them. Random
// values come from a per-system generator, seeded on first use from a counter shared through the
// context, so the order of bursts and draws decides what appears.
constexpr float Gravity = 9.81f;

// Each game hands out particle seeds in the same order, so the same game draws the same bursts.
struct ParticleSeeds {
    uint32_t counter = 0x2545f491u;
};
}  // namespace

float ParticleSystem::random01() {
    // Zero means unseeded, and xorshift could never leave zero, so the low bit of the seed is
    // forced on.
    if (rng_ == 0) {
        uint32_t& counter = context().state<ParticleSeeds>().counter;
        counter = counter * 1664525u + 1013904223u;
        rng_ = counter | 1u;
    }
    // xorshift32
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    // The top 24 bits fit a float exactly, so the result stays below 1: at most 16777215 /
    // 16777216.
    return float(rng_ >> 8) * (1.0f / 16777216.0f);
}

void ParticleSystem::start() {
    if (playOnStart) play();
}

void ParticleSystem::play() {
    const glm::vec3 origin = transform().position();
    // With 120 particles alive, a burst of 20 adds only 8; a negative burstCount adds none.
    const int n = std::min(std::max(burstCount, 0), MaxParticles - count_);
    for (int i = 0; i < n; ++i) {
        Particle& p = particles_[size_t(count_++)];
        // Uniform direction on the sphere.
        const float z = random01() * 2.0f - 1.0f;
        const float a = random01() * 6.2831853f;
        const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
        const glm::vec3 dir(r * std::cos(a), r * std::sin(a), z);
        const float speed = main.startSpeedMin + (main.startSpeedMax - main.startSpeedMin) * random01();
        p.position = origin;
        p.velocity = dir * speed;
        p.size = main.startSizeMin + (main.startSizeMax - main.startSizeMin) * random01();
        p.age = 0.0f;
        p.lifetime = main.startLifetime;
        switch (main.startColor.mode) {
            case MinMaxColor::Mode::Color:
                p.color = main.startColor.colorMin;
                break;
            case MinMaxColor::Mode::TwoColors:
                // This mode draws one more random number per particle, which shifts the later
                // ones.
                p.color = glm::mix(main.startColor.colorMin, main.startColor.colorMax, random01());
                break;
            default:
                p.color = glm::vec4(1.0f);
                break;
        }
    }
}

void ParticleSystem::update() {
    const float dt = clock().deltaTime;
    const glm::vec3 g(0.0f, -Gravity * main.gravity, 0.0f);
    for (int i = 0; i < count_;) {
        Particle& p = particles_[size_t(i)];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // The last live particle fills the gap, and i stays put so that one is still updated
            // this frame.
            p = particles_[size_t(--count_)];
            continue;
        }
        p.velocity += g * dt;
        p.position += p.velocity * dt;
        ++i;
    }
}

}  // namespace engine
