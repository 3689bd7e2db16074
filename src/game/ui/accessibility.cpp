/*
 * Turns the saved accessibility settings into values the engine and the cube drawing read.
 * ApplyAccessibility hands motion and scale over; ApplyCubeColors rebuilds both colour tables of
 * the runtime data from scratch, then marks the cubes. SafeColor finds the palette entry that
 * ApplyCubeColors stores for the same number, and LabelInk picks an ink by comparing contrast
 * ratios.
 */
#include "game/ui/accessibility.hpp"

#include <algorithm>
#include <cmath>

#include "ecs/ecs.hpp"
#include "engine/core/accessibility.hpp"
#include "game/core/components.hpp"
#include "game/core/runtime_data.hpp"
#include "game/persistence/progress.hpp"

namespace Oxbrine {
namespace {

constexpr glm::vec4 rgb(uint32_t hex) {
    return {float((hex >> 16) & 0xff) / 255.0f, float((hex >> 8) & 0xff) / 255.0f, float(hex & 0xff) / 255.0f,
            1.0f};
}

float linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float luminance(const glm::vec4& c) {
    return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b);
}

constexpr glm::vec4 DarkInk = rgb(0x1a1a1a);
constexpr glm::vec4 LightInk{1.0f};
// Numbers the tables cover: up to 2^20, the largest the content allows.
constexpr int TableEntries = 20;

}  // namespace

// Light to dark, so neighbouring numbers also differ in lightness, which every kind of colour vision keeps.
const std::array<glm::vec4, 12> SafePalette = {
    rgb(0xffff99), rgb(0xccffff), rgb(0xffcc00), rgb(0x00ccff), rgb(0x999900), rgb(0x669966),
    rgb(0xcc33ff), rgb(0xcc3399), rgb(0x0000ff), rgb(0x663300), rgb(0x660099), rgb(0x333333),
};

// Counts halvings down to 2: 8 takes two, giving entry 2. Numbers below 2 use entry 0, and 8192
// (entry 12) wraps back to it.
glm::vec4 SafeColor(int32_t number) {
    int i = 0;
    for (uint32_t n = uint32_t(std::max(number, 2)); n > 2; n >>= 1) ++i;
    return SafePalette[size_t(i) % SafePalette.size()];
}

// The 0.05 keeps the divisor above zero for black; white on black gives 1.05 / 0.05 = 21. Argument
// order does not matter, and alpha is ignored.
float ContrastRatio(const glm::vec4& a, const glm::vec4& b) {
    const float la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// On pure blue, white reaches about 8.6 and the dark ink about 2, so white wins; a tie goes to
// dark.
glm::vec4 LabelInk(const glm::vec4& background) {
    return ContrastRatio(DarkInk, background) >= ContrastRatio(LightInk, background) ? DarkInk : LightInk;
}

void ApplyAccessibility() {
    engine::Accessibility& a = engine::accessibility();
    a.reducedMotion = Progress::ReducedMotion();
    a.uiScale = float(Progress::UiScale()) / 100.0f;
}

void ApplyCubeColors(RuntimeData& rt, ecs::World* world) {
    rt.SafeColors = Progress::ColorBlindSafe();
    rt.Colors.clear();
    rt.JustColors.clear();
    auto set = [&rt](int32_t key, const glm::vec4& c) {
        engine::PropertyBlock block;
        block.setColor("_Color", c);
        rt.Colors[key] = block;
        rt.JustColors[key] = c;
    };
    // The safe palette takes precedence over the skin; with neither, both tables stay empty.
    if (rt.SafeColors) {
        for (int i = 0; i < TableEntries; ++i)
            set(int32_t(1) << (i + 1), SafePalette[size_t(i) % SafePalette.size()]);
    } else if (rt.CurrentSkin) {
        // The skin's colour table, keyed by the number each entry belongs to (2, 4, 8, ...).
        const auto& colors = rt.CurrentSkin->Colors;
        for (size_t i = 0; i < colors.size() && i < 31; ++i) set(int32_t(1) << (i + 1), colors[i]);
    }
    // The tables are filled even without a live world; only the marking is skipped.
    if (!world || world->destroyed()) return;
    for (ecs::Entity e : world->filter<Cube>()) world->get<Updated>(e);
}

}  // namespace Oxbrine
