// The one seedable random generator of the game.
#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <random>

namespace engine {

class Random {
public:
    explicit Random(uint64_t seed = 1) : gen_(seed) {}
    void seed(uint64_t s) { gen_.seed(s); }

    // Uniform integer in [minInclusive, maxExclusive); min when the range is empty.
    int range(int minInclusive, int maxExclusive);
    // Uniform float in [min, max].
    float range(float min, float max);
    float value() { return range(0.0f, 1.0f); }
    // Uniform on the unit sphere (length 1).
    glm::vec3 onUnitSphere();
    // Hue, saturation and value each uniform in their ranges; alpha 1.
    glm::vec4 colorHSV(float hMin = 0, float hMax = 1, float sMin = 0, float sMax = 1, float vMin = 0,
                       float vMax = 1);

private:
    std::mt19937_64 gen_;
};

glm::vec4 hsvToRgb(float h, float s, float v);

// The running engine's generator (a process-wide one when no engine runs).
Random& random();

}  // namespace engine
