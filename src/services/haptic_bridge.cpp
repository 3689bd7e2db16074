/*
 * Keeps the desktop bridge in the engine context, returned as HapticBridge.
 */
#include "services/haptic_bridge.hpp"

#include "engine/core/context.hpp"

namespace services {

HapticBridge& platformHapticBridge() {
    return engine::context().state<DesktopHapticBridge>();
}

}  // namespace services
