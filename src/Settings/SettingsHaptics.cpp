/*
 * Keeps one process-wide flag that gates the alignment haptic. Setting the flag and playing the
 * haptic both assert the main thread, and a call while it is off returns without playing.
 */
#include "Settings/SettingsHaptics.h"

#include "AppKit/HapticFeedbackManager.h"
#include "Dispatch/Dispatch.h"

namespace corvane::SettingsHaptics {

namespace {
bool on = true;
}

bool isOn() { return on; }

void setIsOn(bool value) {
    dispatch::assertMain();
    on = value;
}

void alignment() {
    dispatch::assertMain();
    if (!on) return;
    ns::HapticFeedbackManager::defaultPerformer()->perform(ns::HapticFeedbackPattern::alignment,
                                                           ns::HapticFeedbackPerformanceTime::now);
}

} // namespace corvane::SettingsHaptics
