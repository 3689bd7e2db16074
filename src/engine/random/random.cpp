/*
 * Turns the draws of one generator into ranged numbers, directions and colours. Draws advance
 * shared state, so the order of calls decides what a seed yields.
 */
#include "engine/random/random.hpp"

#include <cmath>

namespace engine {

int Random::range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
    return d(gen_);
}

float Random::range(float min, float max) {
    // Written as a negation so that a NaN bound also returns min; nothing is drawn then.
    if (!(max > min)) return min;
    std::uniform_real_distribution<float> d(min, max);
    return d(gen_);
}

glm::vec3 Random::onUnitSphere() {
    // Equal slices of height cover equal areas of a sphere, so a uniform z avoids crowding at the
    // poles.
    const float z = range(-1.0f, 1.0f);
    const float a = range(0.0f, 6.2831853f);
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return glm::normalize(glm::vec3(r * std::cos(a), r * std::sin(a), z));
}

glm::vec4 Random::colorHSV(float hMin, float hMax, float sMin, float sMax, float vMin, float vMax) {
    const float h = range(hMin, hMax);
    const float s = range(sMin, sMax);
    const float v = range(vMin, vMax);
    return hsvToRgb(h, s, v);
}

glm::vec4 hsvToRgb(float h, float s, float v) {
    // Wraps the hue into one turn: 1.25 and -0.75 both become 0.25.
    h = h - std::floor(h);
    const float c = v * s;
    const float hp = h * 6.0f;
    const float x = c * (1.0f - std::abs(std::fmod(hp, 2.0f) - 1.0f));
    glm::vec3 rgb;
    if (hp < 1)
        rgb = {c, x, 0};
    else if (hp < 2)
        rgb = {x, c, 0};
    else if (hp < 3)
        rgb = {0, c, x};
    else if (hp < 4)
        rgb = {0, x, c};
    else if (hp < 5)
        rgb = {x, 0, c};
    else
        rgb = {c, 0, x};
    // Lifts all channels so the largest equals v: h 0, s 0.5, v 0.8 gives (0.8, 0.4, 0.4).
    const float m = v - c;
    return {rgb + glm::vec3(m), 1.0f};
}

}  // namespace engine
