#include "services/haptic_bridge.hpp"

namespace services {

HapticBridge& platformHapticBridge() {
    static DesktopHapticBridge bridge;
    return bridge;
}

}  // namespace services
