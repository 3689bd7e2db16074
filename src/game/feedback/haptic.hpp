// Haptic: the soft and the hard vibration through the platform's view haptic feedback, obeying the
// player's vibration switch.
#pragma once
#include <memory>

#include "services/haptic_bridge.hpp"

namespace Oxbrine {

class Haptic {
public:
    // The two feedback constants and the player view, looked up once when it is made.
    class HapticFeedbackManager {
    public:
        explicit HapticFeedbackManager(services::HapticBridge& bridge);
        int HapticFeedbackConstantsKey = 0;       // "VIRTUAL_KEY"
        int HapticFeedbackConstantsKeyDeath = 0;  // "LONG_PRESS"

        bool Execute() { return _bridge.performHapticFeedback(_playerView, HapticFeedbackConstantsKey); }
        bool ExecuteDeath() {
            return _bridge.performHapticFeedback(_playerView, HapticFeedbackConstantsKeyDeath);
        }

    private:
        services::HapticBridge& _bridge;
        services::HapticBridge::ObjectRef _playerView = 0;
    };

    Haptic() = delete;

    static bool IsOn();
    // False without any platform call while vibration is off; otherwise the platform's answer.
    static bool Soft();
    static bool Hard();

    // The manager made by the first allowed vibration; null before that.
    static HapticFeedbackManager* Manager();
    // Replaces the platform bridge (null: the running platform's) and forgets the manager made through
    // the old one, so the next allowed vibration looks everything up again.
    static void SetBridge(services::HapticBridge* bridge);
    static void ResetManager();

private:
    static HapticFeedbackManager& EnsureManager();
};

}  // namespace Oxbrine
