#pragma once
// The settings kit's one haptic switch and the alignment haptic it plays. The panes and the
// welcome flow set the switch from the launcher's haptic-feedback setting; the kit only reads
// it. Main thread only.

namespace corvane::SettingsHaptics {

// True at start.
bool isOn();
void setIsOn(bool on);

// The alignment pattern, performed now, while the switch is on; nothing otherwise.
void alignment();

} // namespace corvane::SettingsHaptics
