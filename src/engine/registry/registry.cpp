/*
 * Finds the registry through the current context on every call, caching nothing.
 */
#include "engine/registry/registry.hpp"

#include "engine/core/context.hpp"

namespace engine {

Registry& Registry::instance() {
    return context().registry();
}

}  // namespace engine
