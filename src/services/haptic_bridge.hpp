// The platform side of view haptic feedback, reached by name as through Android's Java bridge; off
// Android the desktop bridge answers that there is no device.
#pragma once
#include <cstdint>
#include <string_view>

namespace services {

class HapticBridge {
public:
    // An opaque reference to a platform object (the player view); 0 is none.
    using ObjectRef = std::uintptr_t;

    virtual ~HapticBridge() = default;
    // The value of a static int field of a platform class, both named; 0 when there is no such field.
    virtual int readStaticInt(std::string_view className, std::string_view field) = 0;
    // The engine's player view of the current activity.
    virtual ObjectRef playerView() = 0;
    // "performHapticFeedback" on the view with one constant; the platform's answer.
    virtual bool performHapticFeedback(ObjectRef view, int constant) = 0;
};

// No vibration motor to reach: constants and view are 0 and every feedback call answers false.
class DesktopHapticBridge : public HapticBridge {
public:
    int readStaticInt(std::string_view, std::string_view) override { return 0; }
    ObjectRef playerView() override { return 0; }
    bool performHapticFeedback(ObjectRef, int) override { return false; }
};

// The bridge of the running platform (the desktop one here); lives as long as the game.
HapticBridge& platformHapticBridge();

}  // namespace services
