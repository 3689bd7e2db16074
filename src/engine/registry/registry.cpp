#include "engine/registry/registry.hpp"

namespace engine {

Registry& Registry::instance() {
    static Registry r;
    return r;
}

}  // namespace engine
