/*
 * Keeps the settings as per-context state, so each game has its own, with constant defaults when
 * no context exists.
 */
#include "engine/core/accessibility.hpp"

#include "engine/core/context.hpp"

namespace engine {

Accessibility& accessibility() {
    return context().state<Accessibility>();
}

const Accessibility& accessibilityOrDefault() {
    static constexpr Accessibility Defaults{};
    return hasContext() ? accessibility() : Defaults;
}

}  // namespace engine
