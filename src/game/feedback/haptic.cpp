/*
 * Turns a soft or hard vibration request into one bridge call, after checking the player's
 * setting. The bridge override and the manager built through it sit in one state object of the
 * engine context, so the static functions share them. The manager is built on first use and lasts
 * until ResetManager drops it.
 */
#include "game/feedback/haptic.hpp"

#include "engine/core/context.hpp"
#include "game/persistence/progress.hpp"

namespace Oxbrine {

namespace {

constexpr const char* ConstantsClass = "android.view.HapticFeedbackConstants";

// The game's bridge override (null: the platform's) and the manager made through it.
struct HapticState {
    services::HapticBridge* bridge = nullptr;
    std::unique_ptr<Haptic::HapticFeedbackManager> manager;
};
HapticState& hapticState() {
    return engine::context().state<HapticState>();
}

services::HapticBridge& bridge() {
    services::HapticBridge* b = hapticState().bridge;
    return b ? *b : services::platformHapticBridge();
}

std::unique_ptr<Haptic::HapticFeedbackManager>& managerSlot() {
    return hapticState().manager;
}

}  // namespace

Haptic::HapticFeedbackManager::HapticFeedbackManager(services::HapticBridge& bridge) : _bridge(bridge) {
    HapticFeedbackConstantsKey = _bridge.readStaticInt(ConstantsClass, "VIRTUAL_KEY");
    HapticFeedbackConstantsKeyDeath = _bridge.readStaticInt(ConstantsClass, "LONG_PRESS");
    _playerView = _bridge.playerView();
}

bool Haptic::IsOn() {
    return Progress::KnownVibrationOn();
}

bool Haptic::Soft() {
    if (!IsOn()) return false;
    return EnsureManager().Execute();
}

bool Haptic::Hard() {
    if (!IsOn()) return false;
    return EnsureManager().ExecuteDeath();
}

Haptic::HapticFeedbackManager* Haptic::Manager() {
    return managerSlot().get();
}

void Haptic::SetBridge(services::HapticBridge* b) {
    hapticState().bridge = b;
    // The manager keeps a reference to the bridge it was built with, so one left in place would go
    // on calling the old bridge.
    ResetManager();
}

void Haptic::ResetManager() {
    managerSlot().reset();
}

// Soft and Hard check IsOn before coming here, so neither causes a lookup while vibration is off.
Haptic::HapticFeedbackManager& Haptic::EnsureManager() {
    auto& slot = managerSlot();
    if (!slot) slot = std::make_unique<HapticFeedbackManager>(bridge());
    return *slot;
}

}  // namespace Oxbrine
