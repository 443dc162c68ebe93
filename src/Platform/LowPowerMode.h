#pragma once
// Whether Low Power Mode is on, with an override (`standIn`) that replaces the system's flag,
// and an in-process announcement whenever the effective flag changes. Main thread only.

#include <optional>

namespace corvane::LowPowerMode {

inline constexpr const char* didChange = "gg.velk.corvane.lowPowerModeDidChange";

bool isOn();
bool isStoodIn();
// A value sets the override, nullopt clears it; announces only when the effective flag changes.
void standIn(std::optional<bool> value);

} // namespace corvane::LowPowerMode
